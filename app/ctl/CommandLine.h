#pragma once
// The command line of dovodctl, which is untrusted input: every token is checked for length and
// characters, each option may be given once, and anything unknown makes a "bad usage" with a
// message that quotes the offending token in a printable form.
//
//   dovodctl [--json] list
//   dovodctl [--json] info DEVICE
//   dovodctl [--json] update [--force] [DEVICE]
//   dovodctl help
//   dovodctl record FILE -- COMMAND...
//
// Options may stand before or after the command. DEVICE is the index that `list` prints (a decimal
// number from 1) or a device's path exactly as `list` prints it. `--record FILE` on any command,
// or `record FILE --` before it, records the command's hardware traffic into FILE.

#include <string>
#include <vector>

namespace vorn::ctl {

enum class Command { kNone, kHelp, kList, kInfo, kUpdate };

struct CommandLine {
  Command command = Command::kNone;
  bool json = false;
  bool force = false;
  std::string device;  // empty when not given
  std::string record;  // the file to record into; empty when not recording
  // Set when the command line is bad usage; says why. `command` is then the one recognised, if any,
  // for the report, and nothing is run.
  std::string error;
};

// The longest token accepted; longer ones are bad usage rather than copied around.
inline constexpr std::size_t kMaxTokenLength = 1024;

// Parses the tokens after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& tokens);

// The usage text, one command a line.
std::string UsageText();

}  // namespace vorn::ctl
