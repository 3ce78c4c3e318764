/*
 * Maps an ExitCode to its word in JSON documents; a value outside the enumerators gets "failed".
 */
#include "app/ctl/ExitCode.h"

namespace vorn::ctl {

const char* ResultName(ExitCode code, bool update) {
  switch (code) {
    case ExitCode::kOk: return update ? "updated" : "ok";
    case ExitCode::kFailed: return "failed";
    case ExitCode::kBadUsage: return "bad-usage";
    case ExitCode::kNoDevice: return "no-device";
    case ExitCode::kNothingToDo: return "nothing-to-do";
  }
  return "failed";
}

}  // namespace vorn::ctl
