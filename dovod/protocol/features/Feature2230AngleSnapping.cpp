/*
 * Reads and writes the angle snapping flag of feature 0x2230 as a single byte.
 */
#include "protocol/features/Feature2230AngleSnapping.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(2230, Feature2230AngleSnapping)

Feature2230AngleSnapping::Feature2230AngleSnapping(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature2230AngleSnapping::GetAngleSnapping(bool* enabled) {
  return shapes::read_value(*this, kGetAngleSnapping, {}, 1, [&](const Bytes& r) {
    // Any nonzero reply byte counts as enabled, so values other than 0 and 1 still decode to true;
    // a null pointer skips the store.
    if (enabled) *enabled = r[0] != 0;
  });
}

bool Feature2230AngleSnapping::SetAngleSnapping(bool enabled) {
  // Encodes the flag as exactly 0 or 1 in one argument byte.
  return shapes::write_value(*this, kSetAngleSnapping, {static_cast<Byte>(enabled ? 1 : 0)});
}

}  // namespace dovod
