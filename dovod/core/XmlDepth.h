#pragma once
// The guard that every XML file of ours passes before the parser sees it: the parser recurses once
// per open element, so a deep document from a damaged or hostile file could use up the stack.

namespace dovod {

// Walks the text as the parser tokenises it (rapidxml, default flags), so that quotes, '<' and
// the like count where the parser counts them: element names may hold quotes and '<', attribute
// names quotes, values anything up to their closing quote. The parser recurses once per open
// element; deeper documents are refused before it runs. Declarations ("<!": comments, CDATA,
// DOCTYPE) never appear in our files and are refused wherever the parser would meet one. Where
// the parser would fail, the walk stops and leaves the verdict to it: nothing beyond that point
// is parsed. `p` points into a zero-terminated buffer, as the parser's does.
bool xml_shallow_enough(const char* p, int max_depth);

}  // namespace dovod
