/*
 * Reads the global Fn inversion and lock flags of feature 0x40A3, writes the inversion flag, and
 * turns change notifications into Report::onFLockChange events for Report consumers.
 */
#include "protocol/features/Feature40A3FnInversion.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(40A3, Feature40A3FnInversion)

Feature40A3FnInversion::Feature40A3FnInversion(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature40A3FnInversion::GetGlobalFnInversion(bool* inverted, bool* locked) {
  // The expected size 2 covers both bytes read: byte 0 is inversion and byte 1 the lock flag, each
  // nonzero meaning true; either output pointer may be null.
  return shapes::read_value(*this, kGetGlobalFnInversion, {}, 2, [&](const Bytes& r) {
    if (inverted) *inverted = r[0] != 0;
    if (locked) *locked = r[1] != 0;
  });
}

bool Feature40A3FnInversion::SetGlobalFnInversion(bool inverted) {
  return shapes::write_value(*this, kSetGlobalFnInversion, {static_cast<Byte>(inverted ? 1 : 0)});
}

void Feature40A3FnInversion::onFeatureReport(int function, const Bytes& payload) {
  // Drops any report other than index 0 or shorter than 4 bytes.
  if (function != kChangeNotification || payload.size() < kChangeSize) return;
  // For example {2, 1, 0, 5} gives host 2, inverted true, locked false and source 5.
  const std::int16_t host = payload[0];
  const bool inverted = payload[1] != 0;
  const bool locked = payload[2] != 0;
  const int source = payload[3];
  Producer<IFeature40A3FnInversion::Report>::produce(
      [=](IFeature40A3FnInversion::Report* s) { s->onFLockChange(host, inverted, locked, source); },
      "Feature40A3FnInversion::Report::onFLockChange");
}

}  // namespace dovod
