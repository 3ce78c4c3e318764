#pragma once
// `dovodctl info DEVICE`: one device as list shows it, with its features.

#include <string>

#include "app/ctl/CommandResult.h"

namespace vorn::ctl {

// kOk; kNoDevice when nothing matches `selector`; kFailed when the buses could not start or the
// device could not list its features.
CommandResult RunInfo(const std::string& selector, bool json);

}  // namespace vorn::ctl
