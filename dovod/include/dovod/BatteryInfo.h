#pragma once
// A battery's state as feature 0x1001 reports it.

#include <cstdint>

#include "dovod/Types.h"

namespace dovod {

struct BatteryInfo {
  std::uint16_t voltage_mv = 0;
  Byte flags = 0;  // bit 0: charging, bit 1: external power, bit 2: critical
  Byte level = 0;  // percent
};

}  // namespace dovod
