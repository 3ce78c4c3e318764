/*
 * Manages the disabled-keys byte of feature 0x4521. It reads capabilities and the current disabled
 * set, and writes a new set either directly through SetDisabledKeysNow or through the disabled_
 * PendingSetting, whose write callback is SetDisabledKeysNow. process_pending_changes replays that
 * setting. Set-function responses received in onUnexpectedResponse become SettingChange events
 * that split the byte into five key flags.
 */
#include "protocol/features/Feature4521DisableKeys.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(4521, Feature4521DisableKeys)

Feature4521DisableKeys::Feature4521DisableKeys(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)),
      disabled_(*this,
                {kTag, "dovod::Feature4521DisableKeys::SetDisabledKeys", "Feature 0x4521 caching pending change"},
                [this](const Byte& keys) { return SetDisabledKeysNow(keys); }) {}

bool Feature4521DisableKeys::GetCapabilities(Byte* keys) {
  return shapes::read_value(*this, kGetCapabilities, {}, 1, [&](const Bytes& r) {
    // Stores the one-byte capabilities value as is.
    if (keys) *keys = r[0];
  });
}

bool Feature4521DisableKeys::GetDisabledKeys(Byte* keys) {
  return shapes::read_value(*this, kGetDisabledKeys, {}, 1, [&](const Bytes& r) {
    if (keys) *keys = r[0];
  });
}

// Writes at once, passing true as the descriptor's third field as the 0x40A2 immediate setter
// does.
bool Feature4521DisableKeys::SetDisabledKeysNow(Byte keys) {
  return shapes::write_setting(*this, {kTag, "dovod::Feature4521DisableKeys::SetDisabledKeysNow", true},
                               kSetDisabledKeys, {keys});
}

// Hands the byte to disabled_ rather than writing it here.
bool Feature4521DisableKeys::SetDisabledKeys(Byte keys) { return disabled_.set(keys); }

// Ignores device_configured; every call replays disabled_.
bool Feature4521DisableKeys::process_pending_changes(bool) { return disabled_.replay(); }

void Feature4521DisableKeys::onUnexpectedResponse(unsigned function, unsigned swid, const Bytes& payload) {
  // Only set-function responses with at least one byte are reported.
  if (function != kSetDisabledKeys || payload.empty()) return;
  const Byte keys = payload[0];
  Producer<IFeature4521DisableKeys::SettingChange>::produce(
      [swid, keys](IFeature4521DisableKeys::SettingChange* s) {
        // Each flag is keys ANDed with one mask, so a byte with several bits set reports several
        // keys at once.
        s->onSettingChange(swid, keys & kCapsLock, keys & kNumLock, keys & kScrollLock, keys & kInsert,
                           keys & kSystemKey);
      },
      "Feature4521DisableKeys::SettingChange::onSettingChange");
}

}  // namespace dovod
