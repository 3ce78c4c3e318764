#pragma once
// What the two backlight features (0x1982, 0x1983) share: the configuration (functions 0 and 1),
// the level information (function 2) and the notification that reports both.

#include "dovod/BacklightStatus.h"
#include "protocol/Feature.h"

namespace dovod::backlight {

constexpr int kInfoNotification = 0;

bool get_config(Feature& feature, BacklightStatus* status);
bool set_config(Feature& feature, const BacklightStatus& status);
bool get_info(Feature& feature, Byte* level_count, Byte* current_level);
// False for a payload shorter than the notification's layout.
bool decode_event(const Bytes& payload, Byte* level_count, Byte* current_level, BacklightStatus* status);

}  // namespace dovod::backlight
