#pragma once
// What a command of dovodctl hands back to the program: the exit status, what goes to standard
// output, and a message for standard error (text mode only: with --json the error is in the
// document on standard output).

#include <string>

#include "app/ctl/ExitCode.h"

namespace vorn::ctl {

struct CommandResult {
  ExitCode code = ExitCode::kOk;
  std::string out;
  std::string err;
};

// The result of a command that ended in error: a JSON document, or a message for standard error.
CommandResult ErrorResult(const std::string& command, ExitCode code, const std::string& message, bool json);

}  // namespace vorn::ctl
