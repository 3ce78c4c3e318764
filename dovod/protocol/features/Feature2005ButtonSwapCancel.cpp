/*
 * Reads and sets the button swap mode of feature 0x2005. SetSwapMode goes through swap_mode_,
 * which is built with a callback into SetSwapModeNow, and process_pending_changes asks it to
 * replay. Unexpected replies to the set function are turned into SettingChange events.
 */
#include "protocol/features/Feature2005ButtonSwapCancel.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(2005, Feature2005ButtonSwapCancel)

Feature2005ButtonSwapCancel::Feature2005ButtonSwapCancel(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)),
      swap_mode_(*this,
                 {kTag, "dovod::Feature2005ButtonSwapCancel::SetSwapMode", "Feature 0x2005 caching pending change"},
                 [this](const bool& swapped) { return SetSwapModeNow(swapped); }) {}

bool Feature2005ButtonSwapCancel::GetSwapMode(bool* swapped) {
  return shapes::read_value(*this, kGetSwapMode, {}, 1, [&](const Bytes& r) {
    if (swapped) *swapped = r[0] != 0;
  });
}

bool Feature2005ButtonSwapCancel::SetSwapModeNow(bool swapped) {
  return shapes::write_setting(*this, {kTag, "dovod::Feature2005ButtonSwapCancel::SetSwapModeNow", true}, kSetSwapMode,
                               {static_cast<Byte>(swapped ? 1 : 0)});
}

bool Feature2005ButtonSwapCancel::SetSwapMode(bool swapped) { return swap_mode_.set(swapped); }

// The device_configured flag is ignored; replay is asked for on every call.
bool Feature2005ButtonSwapCancel::process_pending_changes(bool) { return swap_mode_.replay(); }

void Feature2005ButtonSwapCancel::onUnexpectedResponse(unsigned function, unsigned swid, const Bytes& payload) {
  // An unexpected reply to the set function carries the new mode in byte 0, where any nonzero
  // value means swapped; other functions and empty payloads are ignored.
  if (function != kSetSwapMode || payload.empty()) return;
  const bool swapped = payload[0] != 0;
  Producer<IFeature2005ButtonSwapCancel::SettingChange>::produce(
      [swid, swapped](IFeature2005ButtonSwapCancel::SettingChange* s) { s->onSettingChange(swid, swapped); },
      "Feature2005ButtonSwapCancel::SettingChange::onSettingChange");
}

}  // namespace dovod
