/*
 * Reads and writes the keyboard backlight timeout as one big-endian 16-bit value. It also turns
 * the device's change notification into a Report callback carrying level, duration and status as
 * signed 16-bit numbers.
 */
#include "protocol/features/Feature1981KeyboardBacklight.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(1981, Feature1981KeyboardBacklight)

Feature1981KeyboardBacklight::Feature1981KeyboardBacklight(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature1981KeyboardBacklight::GetBacklightDuration(std::uint16_t* seconds) {
  return shapes::read_value(*this, kGetBacklightDuration, {}, 2, [&](const Bytes& r) {
    if (seconds) *seconds = shapes::be16(r, 0);
  });
}

bool Feature1981KeyboardBacklight::SetBacklightDuration(std::uint16_t seconds) {
  // High byte first, so 300 seconds is sent as 0x01, 0x2C.
  return shapes::write_value(*this, kSetBacklightDuration, {shapes::hi(seconds), shapes::lo(seconds)});
}

void Feature1981KeyboardBacklight::onFeatureReport(int function, const Bytes& payload) {
  // Any other event, or one shorter than the three 2-byte fields, is dropped without a callback.
  if (function != kChangeNotification || payload.size() < kChangeSize) return;
  const std::int16_t level = shapes::be16s(payload, 0);
  const std::int16_t duration = shapes::be16s(payload, 2);
  const std::int16_t status = shapes::be16s(payload, 4);
  // The lambda captures copies of the three values, so it never refers back to payload.
  Producer<IFeature1981KeyboardBacklight::Report>::produce(
      [=](IFeature1981KeyboardBacklight::Report* s) { s->onBacklightChangeEvent(level, duration, status); },
      "Feature1981KeyboardBacklight::Report::onBacklightChangeEvent");
}

}  // namespace dovod
