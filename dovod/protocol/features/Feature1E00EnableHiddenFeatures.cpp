/*
 * Reads and writes the single on/off flag of feature 0x1E00, each as one request to function 0 or
 * 1 through the shared shapes helpers.
 */
#include "protocol/features/Feature1E00EnableHiddenFeatures.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(1E00, Feature1E00EnableHiddenFeatures)

Feature1E00EnableHiddenFeatures::Feature1E00EnableHiddenFeatures(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature1E00EnableHiddenFeatures::GetEnableHiddenFeatures(bool* enabled) {
  return shapes::read_value(*this, kGetEnableHiddenFeatures, {}, 1, [&](const Bytes& r) {
    // Any nonzero byte counts as enabled; with a null pointer the read still happens but the value
    // is discarded.
    if (enabled) *enabled = r[0] != 0;
  });
}

bool Feature1E00EnableHiddenFeatures::SetEnableHiddenFeatures(bool enabled) {
  return shapes::write_value(*this, kSetEnableHiddenFeatures, {static_cast<Byte>(enabled ? 1 : 0)});
}

}  // namespace dovod
