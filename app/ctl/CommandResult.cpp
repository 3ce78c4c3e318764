/*
 * Builds the result of a failed command: the JSON error document on standard output with --json,
 * otherwise a "dovodctl: " line for standard error.
 */
#include "app/ctl/CommandResult.h"

#include "app/ctl/DeviceJson.h"

namespace vorn::ctl {

CommandResult ErrorResult(const std::string& command, ExitCode code, const std::string& message, bool json) {
  CommandResult result;
  result.code = code;
  if (json) {
    result.out = ErrorDocument(command, code, message);
  } else {
    result.err = "dovodctl: " + message + "\n";
  }
  return result;
}

}  // namespace vorn::ctl
