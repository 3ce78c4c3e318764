/*
 * Uses the same backlight protocol as 0x1982 through the shared backlight helpers, plus a direct
 * level setter. Info notifications are published under the onBacklightEventChange name instead of
 * onBacklightInfoEvent.
 */
#include "protocol/features/Feature1983KeyboardBacklight.h"

#include "protocol/features/Backlight.h"
#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(1983, Feature1983KeyboardBacklight)

Feature1983KeyboardBacklight::Feature1983KeyboardBacklight(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature1983KeyboardBacklight::GetBacklightConfig(BacklightStatus* status) {
  return backlight::get_config(*this, status);
}

bool Feature1983KeyboardBacklight::SetBacklightConfig(const BacklightStatus& status) {
  return backlight::set_config(*this, status);
}

bool Feature1983KeyboardBacklight::GetBacklightInfo(Byte* level_count, Byte* current_level) {
  return backlight::get_info(*this, level_count, current_level);
}

bool Feature1983KeyboardBacklight::SetBacklightLevel(Byte level) {
  // No range check happens here; the level byte goes out as given.
  return shapes::write_value(*this, kSetBacklightLevel, {level});
}

void Feature1983KeyboardBacklight::onFeatureReport(int function, const Bytes& payload) {
  Byte level_count = 0;
  Byte current_level = 0;
  BacklightStatus status;
  // Events other than backlight::kInfoNotification, or ones that decode_event rejects, are
  // dropped.
  if (function != backlight::kInfoNotification ||
      !backlight::decode_event(payload, &level_count, &current_level, &status)) {
    return;
  }
  // The values are captured by copy, so the callback does not depend on payload after this call
  // returns.
  Producer<IFeature1983KeyboardBacklight::Report>::produce(
      [=](IFeature1983KeyboardBacklight::Report* s) { s->onBacklightEventChange(level_count, current_level, status); },
      "Feature1983KeyboardBacklight::Report::onBacklightEventChange");
}

}  // namespace dovod
