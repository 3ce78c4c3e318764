/*
 * Disables and re-enables keys on feature 0x4522 by lists of usage bytes, and reads the maximum
 * key count.
 */
#include "protocol/features/Feature4522DisableKeysByUsage.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(4522, Feature4522DisableKeysByUsage)

Feature4522DisableKeysByUsage::Feature4522DisableKeysByUsage(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature4522DisableKeysByUsage::GetCapabilities(Byte* max_keys) {
  return shapes::read_value(*this, kGetCapabilities, {}, 1, [&](const Bytes& r) {
    // The single reply byte is stored as the maximum key count.
    if (max_keys) *max_keys = r[0];
  });
}

bool Feature4522DisableKeysByUsage::DisableKeys(const std::vector<Byte>& usages) {
  // Arguments are built by shapes::counted from an empty prefix and the usages; EnableKeys builds
  // its list the same way.
  return shapes::write_value(*this, kDisableKeys, shapes::counted({}, usages));
}

bool Feature4522DisableKeysByUsage::EnableKeys(const std::vector<Byte>& usages) {
  return shapes::write_value(*this, kEnableKeys, shapes::counted({}, usages));
}

// Takes no list, unlike EnableKeys.
bool Feature4522DisableKeysByUsage::EnableAllKeys() { return shapes::write_value(*this, kEnableAllKeys, {}); }

}  // namespace dovod
