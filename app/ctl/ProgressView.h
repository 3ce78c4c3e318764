#pragma once
// How an update shows itself on standard output: the controller's states as they pass and its
// progress. On a terminal the progress is one bar redrawn in place; into a pipe or a file it is a
// plain line at every tenth, so that logs stay readable. The view only makes the text; the caller
// writes it.

#include <cstdint>
#include <string>

namespace vorn::ctl {

// The stable name of a controller state ("sending-first-image" ...), as the text and the JSON
// documents give it.
std::string StateName(std::int32_t state);

class ProgressView {
 public:
  explicit ProgressView(bool terminal) : terminal_(terminal) {}

  // A line for a state entered.
  std::string State(std::int32_t state);
  // The progress at `position` within [low, high]; empty when nothing visible changed.
  std::string Progress(std::uint32_t position, std::uint32_t low, std::uint32_t high);
  // What ends the output: the newline after a bar still open.
  std::string Finish();

 private:
  bool terminal_;
  int shown_percent_ = -1;
  bool bar_open_ = false;
};

}  // namespace vorn::ctl
