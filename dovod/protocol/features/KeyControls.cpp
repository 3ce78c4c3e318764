/*
 * Asks for the count and descriptions of the device's controls, both allowed to come from the
 * reply cache, and decodes the pressed-controls notification.
 */
#include "protocol/features/KeyControls.h"

#include "protocol/features/FeatureShapes.h"

namespace dovod::key_controls {

namespace {

// A device's controls do not change while its firmware stays the same.
constexpr int kCacheable = 1;
constexpr std::size_t kInfoSize = 5;

}  // namespace

bool get_count(Feature& feature, unsigned* count) {
  return shapes::read_value(
      feature, kGetCount, {}, 1,
      [&](const Bytes& r) {
        if (count) *count = r[0];
      },
      kCacheable);
}

bool get_ctrl_id_info(Feature& feature, Byte index, CtrlIdInfo* info) {
  return shapes::read_value(
      feature, kGetCtrlIdInfo, {index}, kInfoSize,
      [&](const Bytes& r) {
        // Two big-endian 16-bit fields at bytes 0 and 2, then the single byte at 4; a null `info`
        // still returns true.
        if (info) *info = {shapes::be16(r, 0), shapes::be16(r, 2), r[4]};
      },
      kCacheable);
}

bool decode_pressed(const Bytes& payload, std::vector<unsigned>* controls) {
  // Byte 0 counts two-byte big-endian ids, so {2, 0x00, 0x52, 0x00, 0x53} yields {0x52, 0x53}; a
  // null list only checks the length.
  return shapes::decode_list(payload, 0, 2, controls,
                             [](const Bytes& b, std::size_t at) { return static_cast<unsigned>(shapes::be16(b, at)); });
}

}  // namespace dovod::key_controls
