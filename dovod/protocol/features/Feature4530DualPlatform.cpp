/*
 * Reads and sets the platform of feature 0x4530 as one byte and forwards platform change reports
 * to Report consumers.
 */
#include "protocol/features/Feature4530DualPlatform.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(4530, Feature4530DualPlatform)

Feature4530DualPlatform::Feature4530DualPlatform(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature4530DualPlatform::GetPlatform(std::int16_t* platform) {
  return shapes::read_value(*this, kGetPlatform, {}, 1, [&](const Bytes& r) {
    // The reply byte is widened into the int16 output.
    if (platform) *platform = r[0];
  });
}

bool Feature4530DualPlatform::SetPlatform(std::int16_t platform) {
  // The int16 goes through unsigned and shapes::lo, so one argument byte is sent.
  return shapes::write_value(*this, kSetPlatform, {shapes::lo(static_cast<unsigned>(platform))});
}

void Feature4530DualPlatform::onFeatureReport(int function, const Bytes& payload) {
  // Change reports share function index 0 with the read; an empty payload is ignored.
  if (function != kGetPlatform || payload.empty()) return;
  const std::int16_t platform = payload[0];
  Producer<IFeature4530DualPlatform::Report>::produce(
      [platform](IFeature4530DualPlatform::Report* s) { s->onPlatformChangeEvent(platform); },
      "Feature4530DualPlatform::Report::onPlatformChangeEvent");
}

}  // namespace dovod
