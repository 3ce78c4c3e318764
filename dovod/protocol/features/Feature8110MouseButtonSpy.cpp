/*
 * Wraps the 0x8110 button spy commands one call each, leaving list encoding to the shapes helpers.
 * It turns each button notification into a 16-bit value for Report listeners.
 */
#include "protocol/features/Feature8110MouseButtonSpy.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(8110, Feature8110MouseButtonSpy)

Feature8110MouseButtonSpy::Feature8110MouseButtonSpy(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature8110MouseButtonSpy::GetCount(unsigned* count) {
  return shapes::read_value(*this, kGetCount, {}, 1, [&](const Bytes& r) {
    if (count) *count = r[0];
  });
}

bool Feature8110MouseButtonSpy::StartSpy() { return shapes::write_value(*this, kStartSpy, {}); }

bool Feature8110MouseButtonSpy::StopSpy() { return shapes::write_value(*this, kStopSpy, {}); }

bool Feature8110MouseButtonSpy::GetRemapping(std::vector<Byte>* map) {
  // The reply list is read from offset 0 with one byte per entry, and each byte is kept as is.
  return shapes::read_list(*this, kGetRemapping, {}, 0, 1, map, [](const Bytes& r, std::size_t at) { return r[at]; });
}

bool Feature8110MouseButtonSpy::SetRemapping(const std::vector<Byte>& map) {
  // counted builds the parameters from an empty prefix and the map bytes.
  return shapes::write_value(*this, kSetRemapping, shapes::counted({}, map));
}

void Feature8110MouseButtonSpy::onFeatureReport(int function, const Bytes& payload) {
  // A report needs two bytes for its value; shorter ones and other report numbers are dropped.
  if (function != kButtonNotification || payload.size() < 2) return;
  // High byte first: payload {0x01, 0x80} gives 0x0180.
  const std::uint16_t buttons = shapes::be16(payload, 0);
  Producer<IFeature8110MouseButtonSpy::Report>::produce(
      [buttons](IFeature8110MouseButtonSpy::Report* s) { s->onButtonReport(buttons); },
      "Feature8110MouseButtonSpy::Report::onButtonReport");
}

}  // namespace dovod
