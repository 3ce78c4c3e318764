/*
 * Reads the lock key state byte of feature 0x4220 and forwards lock key change reports to Report
 * consumers.
 */
#include "protocol/features/Feature4220LockKeyState.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(4220, Feature4220LockKeyState)

Feature4220LockKeyState::Feature4220LockKeyState(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature4220LockKeyState::GetLockState(std::int16_t* state) {
  return shapes::read_value(*this, kGetLockState, {}, 1, [&](const Bytes& r) {
    // The single reply byte is stored widened into the int16 output; a null pointer is allowed.
    if (state) *state = r[0];
  });
}

void Feature4220LockKeyState::onFeatureReport(int function, const Bytes& payload) {
  // Reports use the same function index as the read, 0, and must carry at least one byte; all
  // others are ignored.
  if (function != kGetLockState || payload.empty()) return;
  const std::int16_t state = payload[0];
  Producer<IFeature4220LockKeyState::Report>::produce(
      [state](IFeature4220LockKeyState::Report* s) { s->onLockKeyChange(state); },
      "Feature4220LockKeyState::Report::onLockKeyChange");
}

}  // namespace dovod
