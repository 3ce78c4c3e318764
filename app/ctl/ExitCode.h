#pragma once
// The exit statuses of dovodctl, which scripts rely on: they never change meaning.

namespace vorn::ctl {

enum class ExitCode : int {
  kOk = 0,          // list and info answered; update: the keyboard was updated
  kFailed = 1,      // the command ran and failed (the update failed, the device did not answer)
  kBadUsage = 2,    // the command line or the simulation's environment is wrong
  kNoDevice = 3,    // no device matches, or no keyboard to update
  kNothingToDo = 4  // update: the keyboard runs the package's firmware already
};

// The word for it in the JSON documents' "result": "ok" ("updated" for an update), "failed",
// "bad-usage", "no-device", "nothing-to-do".
const char* ResultName(ExitCode code, bool update);

}  // namespace vorn::ctl
