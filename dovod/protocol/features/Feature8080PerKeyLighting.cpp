/*
 * Implements the 0x8080 per-key lighting calls, each as one command. GetInfo unpacks two reply
 * bytes. The setters pack their arguments as parameters and send them through write_value, which
 * discards any reply and returns only whether sendFeatureCommand succeeded.
 */
#include "protocol/features/Feature8080PerKeyLighting.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(8080, Feature8080PerKeyLighting)

Feature8080PerKeyLighting::Feature8080PerKeyLighting(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature8080PerKeyLighting::GetInfo(Byte* key_count, Byte* flags) {
  return shapes::read_value(*this, kGetInfo, {}, 2, [&](const Bytes& r) {
    if (key_count) *key_count = r[0];
    if (flags) *flags = r[1];
  });
}

bool Feature8080PerKeyLighting::SetKeyColors(const std::vector<KeyColor>& colors) {
  // The first byte is the entry count, cast to one Byte, so it holds colors.size() modulo 256.
  Bytes params{static_cast<Byte>(colors.size())};
  // Each key adds four bytes: key, red, green, blue. Two keys give 1 + 8 = 9 parameter bytes.
  for (const KeyColor& c : colors) params.insert(params.end(), {c.key, c.red, c.green, c.blue});
  return shapes::write_value(*this, kSetKeyColors, params);
}

bool Feature8080PerKeyLighting::SetRangeColor(Byte first, Byte last, Byte red, Byte green, Byte blue) {
  return shapes::write_value(*this, kSetRangeColor, {first, last, red, green, blue});
}

bool Feature8080PerKeyLighting::FrameEnd(bool persist) {
  // persist goes out as a single byte, 1 or 0.
  return shapes::write_value(*this, kFrameEnd, {static_cast<Byte>(persist ? 1 : 0)});
}

bool Feature8080PerKeyLighting::SetAllKeysColor(Byte red, Byte green, Byte blue) {
  return shapes::write_value(*this, kSetAllKeysColor, {red, green, blue});
}

}  // namespace dovod
