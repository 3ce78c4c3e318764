/*
 * Handles the global Fn inversion flag of feature 0x40A2. SetGlobalFnInversion goes through the
 * inversion_ PendingSetting, which is built with a lambda calling SetGlobalFnInversionNow, so the
 * direct write is the callback PendingSetting is given. process_pending_changes asks it to replay.
 * Responses to the set function that reach onUnexpectedResponse become SettingChange events
 * carrying the sender's swid.
 */
#include "protocol/features/Feature40A2FnInversion.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(40A2, Feature40A2FnInversion)

Feature40A2FnInversion::Feature40A2FnInversion(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)),
      inversion_(*this,
                 {kTag, "dovod::Feature40A2FnInversion::SetGlobalFnInversion", "Feature 0x40A2 caching pending change"},
                 [this](const bool& inverted) { return SetGlobalFnInversionNow(inverted); }) {}

bool Feature40A2FnInversion::GetGlobalFnInversion(bool* inverted) {
  return shapes::read_value(*this, kGetGlobalFnInversion, {}, 1, [&](const Bytes& r) {
    if (inverted) *inverted = r[0] != 0;
  });
}

// Writes at once with write_setting, passing true as the descriptor's third field where
// SetPointerScalingValue and SetMode pass false.
bool Feature40A2FnInversion::SetGlobalFnInversionNow(bool inverted) {
  return shapes::write_setting(*this, {kTag, "dovod::Feature40A2FnInversion::SetGlobalFnInversionNow", true},
                               kSetGlobalFnInversion, {static_cast<Byte>(inverted ? 1 : 0)});
}

// Does not write here; the value goes to inversion_, whose write callback is the constructor's
// lambda calling SetGlobalFnInversionNow.
bool Feature40A2FnInversion::SetGlobalFnInversion(bool inverted) { return inversion_.set(inverted); }

// The device_configured argument is ignored; every call replays inversion_.
bool Feature40A2FnInversion::process_pending_changes(bool) { return inversion_.replay(); }

void Feature40A2FnInversion::onUnexpectedResponse(unsigned function, unsigned swid, const Bytes& payload) {
  // Only set-function responses with at least one payload byte become events; a nonzero byte 0
  // means inverted.
  if (function != kSetGlobalFnInversion || payload.empty()) return;
  const bool inverted = payload[0] != 0;
  // swid and inverted are copied into the closure.
  Producer<IFeature40A2FnInversion::SettingChange>::produce(
      [swid, inverted](IFeature40A2FnInversion::SettingChange* s) { s->onSettingChange(swid, inverted); },
      "Feature40A2FnInversion::SettingChange::onSettingChange");
}

}  // namespace dovod
