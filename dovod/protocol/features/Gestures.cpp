/*
 * Reads and writes the enabled-gesture mask through the shapes helpers, and decodes the five-byte
 * gesture notification.
 */
#include "protocol/features/Gestures.h"

#include "protocol/features/FeatureShapes.h"

namespace dovod::gestures {

namespace {

constexpr int kGetEnabled = 0;
constexpr int kSetEnabled = 1;
constexpr std::size_t kGestureSize = 5;

}  // namespace

bool get_enabled(Feature& feature, std::uint16_t* mask) {
  return shapes::read_value(feature, kGetEnabled, {}, 2, [&](const Bytes& r) {
    if (mask) *mask = shapes::be16(r, 0);
  });
}

bool set_enabled(Feature& feature, std::uint16_t mask) {
  // The mask goes high byte first, so 0x0105 is sent as {0x01, 0x05}.
  return shapes::write_value(feature, kSetEnabled, {shapes::hi(mask), shapes::lo(mask)});
}

bool decode(const Bytes& payload, Gesture* gesture) {
  // Byte 0 is the gesture, and bytes 1-2 and 3-4 are signed dx and dy (FF FE gives -2); a short
  // payload leaves `gesture` untouched.
  if (payload.size() < kGestureSize) return false;
  *gesture = {payload[0], shapes::be16s(payload, 1), shapes::be16s(payload, 3)};
  return true;
}

}  // namespace dovod::gestures
