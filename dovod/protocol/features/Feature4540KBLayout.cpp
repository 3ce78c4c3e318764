#include "protocol/features/Feature4540KBLayout.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

namespace {

constexpr int kGetKeyboardLayout = 0;
// The layout of a keyboard never changes.
constexpr int kCacheable = 1;

}  // namespace

DOVOD_FEATURE_UNIT(4540, Feature4540KBLayout)

Feature4540KBLayout::Feature4540KBLayout(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature4540KBLayout::GetKeyboardLayout(unsigned* layout) {
  return shapes::read_value(
      *this, kGetKeyboardLayout, {}, 1,
      [&](const Bytes& r) {
        if (layout) *layout = r[0];
      },
      kCacheable);
}

}  // namespace dovod
