/*
 * Reads and writes the Fn inversion flag of feature 0x40A0 as a single byte, with no
 * notifications.
 */
#include "protocol/features/Feature40A0FnInversion.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(40A0, Feature40A0FnInversion)

Feature40A0FnInversion::Feature40A0FnInversion(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature40A0FnInversion::GetFnInversion(bool* inverted) {
  return shapes::read_value(*this, kGetFnInversion, {}, 1, [&](const Bytes& r) {
    // Any nonzero byte decodes as inverted; a null pointer leaves the caller's value untouched.
    if (inverted) *inverted = r[0] != 0;
  });
}

bool Feature40A0FnInversion::SetFnInversion(bool inverted) {
  // Sent as 0 or 1.
  return shapes::write_value(*this, kSetFnInversion, {static_cast<Byte>(inverted ? 1 : 0)});
}

}  // namespace dovod
