/*
 * Exposes the 0x1982 backlight feature by forwarding each request to the shared backlight helpers,
 * which also serve 0x1983. It republishes info notifications as onBacklightInfoEvent calls.
 */
#include "protocol/features/Feature1982Backlight.h"

#include "protocol/features/Backlight.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(1982, Feature1982Backlight)

Feature1982Backlight::Feature1982Backlight(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature1982Backlight::GetBacklightConfig(BacklightStatus* status) { return backlight::get_config(*this, status); }

bool Feature1982Backlight::SetBacklightConfig(const BacklightStatus& status) {
  return backlight::set_config(*this, status);
}

bool Feature1982Backlight::GetBacklightInfo(Byte* level_count, Byte* current_level) {
  return backlight::get_info(*this, level_count, current_level);
}

void Feature1982Backlight::onFeatureReport(int function, const Bytes& payload) {
  // The outputs start zeroed and default-built, but they reach the callback only after
  // decode_event reports success.
  Byte level_count = 0;
  Byte current_level = 0;
  BacklightStatus status;
  // Any other function, or a payload that decode_event rejects, produces nothing.
  if (function != backlight::kInfoNotification ||
      !backlight::decode_event(payload, &level_count, &current_level, &status)) {
    return;
  }
  Producer<IFeature1982Backlight::Report>::produce(
      [=](IFeature1982Backlight::Report* s) { s->onBacklightInfoEvent(level_count, current_level, status); },
      "Feature1982Backlight::Report::onBacklightInfoEvent");
}

}  // namespace dovod
