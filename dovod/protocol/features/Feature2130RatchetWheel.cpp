/*
 * Reads and writes the wheel mode of feature 0x2130 and turns its movement reports into Report
 * events for subscribers.
 */
#include "protocol/features/Feature2130RatchetWheel.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(2130, Feature2130RatchetWheel)

Feature2130RatchetWheel::Feature2130RatchetWheel(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature2130RatchetWheel::GetWheelMode(Byte* mode) {
  return shapes::read_value(*this, kGetWheelMode, {}, 1, [&](const Bytes& r) {
    if (mode) *mode = r[0];
  });
}

bool Feature2130RatchetWheel::SetWheelMode(Byte mode) {
  return shapes::write_setting(*this, {kTag, "dovod::Feature2130RatchetWheel::SetWheelMode", false}, kSetWheelMode,
                               {mode});
}

void Feature2130RatchetWheel::onFeatureReport(int function, const Bytes& payload) {
  // Needs four bytes; other report functions and shorter payloads are dropped without an error.
  if (function != kMovementNotification || payload.size() < kMovementSize) return;
  // Both values are signed 16-bit, rotation from bytes 0–1 and periods from bytes 2–3, so negative
  // amounts pass through.
  const int rotation = shapes::be16s(payload, 0);
  const int periods = shapes::be16s(payload, 2);
  Producer<IFeature2130RatchetWheel::Report>::produce(
      [rotation, periods](IFeature2130RatchetWheel::Report* s) { s->onWheelMovement(rotation, periods); },
      "Feature2130RatchetWheel::Report::onWheelMovement");
}

}  // namespace dovod
