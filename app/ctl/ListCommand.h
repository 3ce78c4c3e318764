#pragma once
// `dovodctl list`: every device the library sees, with its firmware.

#include "app/ctl/CommandResult.h"

namespace vorn::ctl {

// kOk, also when there are no devices (an empty list); kFailed when the buses could not start.
CommandResult RunList(bool json);

}  // namespace vorn::ctl
