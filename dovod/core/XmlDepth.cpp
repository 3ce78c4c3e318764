/*
 * Reads XML text once and counts open elements, so that a document nested deeper than a limit is
 * refused before the recursive parser sees it.
 */
#include "core/XmlDepth.h"

namespace dovod {
namespace {

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool name_char(char c) { return c && !space(c) && c != '/' && c != '>' && c != '?'; }
bool attribute_name_char(char c) {
  return name_char(c) && c != '<' && c != '=' && c != '!';
}

}  // namespace

bool xml_shallow_enough(const char* p, int max_depth) {
  if (p[0] == '\xEF' && p[1] == '\xBB' && p[2] == '\xBF') p += 3;
  int depth = 0;
  for (;;) {
    while (space(*p)) ++p;
    // Text is only skipped inside an element; at depth 0, anything but '<' ends the walk.
    if (depth > 0 && *p && *p != '<') {
      while (*p && *p != '<') ++p;  // character data
      continue;
    }
    if (*p != '<') return true;  // the end of the text, or an error in the parser
    ++p;
    // Closing tags count only inside an element. At depth 0, '</' falls through and '/' is read as
    // the start of a name, which name_char refuses, so the walk stops.
    if (depth > 0 && *p == '/') {
      ++p;
      while (name_char(*p)) ++p;
      while (space(*p)) ++p;
      if (*p != '>') return true;
      ++p;
      --depth;
      continue;
    }
    if (*p == '!') return false;
    if (*p == '?') {
      ++p;
      while (*p && !(p[0] == '?' && p[1] == '>')) ++p;
      if (!*p) return true;
      p += 2;
      continue;
    }
    const char* name = p;
    while (name_char(*p)) ++p;
    if (p == name) return true;
    while (space(*p)) ++p;
    while (attribute_name_char(*p)) {
      while (attribute_name_char(*p)) ++p;
      while (space(*p)) ++p;
      if (*p != '=') return true;
      ++p;
      while (space(*p)) ++p;
      char quote = *p;
      if (quote != '"' && quote != '\'') return true;
      ++p;
      while (*p && *p != quote) ++p;
      if (!*p) return true;
      ++p;
      while (space(*p)) ++p;
    }
    if (*p == '/') {
      if (p[1] != '>') return true;
      p += 2;
    } else if (*p == '>') {
      ++p;
      // Only '>' raises the depth, so a self-closing element never changes it. With max_depth 2,
      // the third open tag nested inside two others fails.
      if (++depth > max_depth) return false;
    } else {
      return true;
    }
  }
}

}  // namespace dovod
