#pragma once
// The state of a backlight (features 0x1982 and 0x1983): whether it is on, its effect and its level.

#include "dovod/Types.h"

namespace dovod {

struct BacklightStatus {
  bool enabled = false;
  Byte effect = 0;
  Byte level = 0;
};

}  // namespace dovod
