/*
 * Encodes and decodes the backlight commands on top of the shared read and write shapes. One
 * decoder serves both the configuration reply and the notification payload.
 */
#include "protocol/features/Backlight.h"

#include "protocol/features/FeatureShapes.h"

namespace dovod::backlight {

namespace {

constexpr int kGetConfig = 0;
constexpr int kSetConfig = 1;
constexpr int kGetInfo = 2;
constexpr std::size_t kStatusSize = 3;
// The notification puts the level count and current level before the three status bytes, so it
// needs 5 bytes.
constexpr std::size_t kEventSize = 2 + kStatusSize;

// Status bytes are enabled (any nonzero byte reads as true), effect and level; set_config writes
// them back in the same order, with enabled as 1 or 0.
BacklightStatus decode_status(const Bytes& b, std::size_t at) { return {b[at] != 0, b[at + 1], b[at + 2]}; }

}  // namespace

bool get_config(Feature& feature, BacklightStatus* status) {
  return shapes::read_value(feature, kGetConfig, {}, kStatusSize, [&](const Bytes& r) {
    if (status) *status = decode_status(r, 0);
  });
}

bool set_config(Feature& feature, const BacklightStatus& status) {
  return shapes::write_value(feature, kSetConfig,
                             {static_cast<Byte>(status.enabled ? 1 : 0), status.effect, status.level});
}

bool get_info(Feature& feature, Byte* level_count, Byte* current_level) {
  return shapes::read_value(feature, kGetInfo, {}, 2, [&](const Bytes& r) {
    if (level_count) *level_count = r[0];
    if (current_level) *current_level = r[1];
  });
}

bool decode_event(const Bytes& payload, Byte* level_count, Byte* current_level, BacklightStatus* status) {
  if (payload.size() < kEventSize) return false;
  *level_count = payload[0];
  *current_level = payload[1];
  *status = decode_status(payload, 2);
  return true;
}

}  // namespace dovod::backlight
