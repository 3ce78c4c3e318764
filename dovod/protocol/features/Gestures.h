#pragma once
// What the first two gesture features (0x6010, 0x6012) share: the mask of enabled gestures
// (functions 0 and 1) and the gesture notification.

#include <cstdint>

#include "protocol/Feature.h"

namespace dovod::gestures {

constexpr int kGestureNotification = 0;

struct Gesture {
  unsigned gesture;
  int dx;
  int dy;
};

bool get_enabled(Feature& feature, std::uint16_t* mask);
bool set_enabled(Feature& feature, std::uint16_t mask);
// False for a payload shorter than the notification's layout.
bool decode(const Bytes& payload, Gesture* gesture);

}  // namespace dovod::gestures
