#pragma once
// What the features of keys with reporting control (0x1B03, 0x1B04) share: the count of
// controls (function 0), one control's description (function 1) and the list of pressed diverted
// controls that their notification of function 0 carries.

#include <vector>

#include "dovod/CtrlIdInfo.h"
#include "protocol/Feature.h"

namespace dovod::key_controls {

constexpr int kGetCount = 0;
constexpr int kGetCtrlIdInfo = 1;
constexpr int kKeyNotification = 0;

bool get_count(Feature& feature, unsigned* count);
bool get_ctrl_id_info(Feature& feature, Byte index, CtrlIdInfo* info);
// False for a payload too short for the count it announces.
bool decode_pressed(const Bytes& payload, std::vector<unsigned>* controls);

}  // namespace dovod::key_controls
