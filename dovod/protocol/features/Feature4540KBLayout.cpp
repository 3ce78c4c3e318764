/*
 * Reads the keyboard layout of feature 0x4540, the only read among these features that passes
 * kCacheable to read_value.
 */
#include "protocol/features/Feature4540KBLayout.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(4540, Feature4540KBLayout)

Feature4540KBLayout::Feature4540KBLayout(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature4540KBLayout::GetKeyboardLayout(unsigned* layout) {
  return shapes::read_value(
      *this, kGetKeyboardLayout, {}, 1,
      [&](const Bytes& r) {
        // The one reply byte is widened into the unsigned output; a null pointer is allowed.
        if (layout) *layout = r[0];
      },
      kCacheable);
}

}  // namespace dovod
