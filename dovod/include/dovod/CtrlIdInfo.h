#pragma once
// One control of a device's special keys (features 0x1B03 and 0x1B04): its control id, the task
// the device gives it, and its capability flags.

#include <cstdint>

#include "dovod/Types.h"

namespace dovod {

struct CtrlIdInfo {
  std::uint16_t control = 0;
  std::uint16_t task = 0;
  Byte flags = 0;  // bit 0: can be diverted to the host, bit 1: the diversion can persist
};

}  // namespace dovod
