/*
 * Reads and writes the one-byte axes orientation of feature 0x2006, each in a single request with
 * the byte passed through unchanged.
 */
#include "protocol/features/Feature2006PointerAxesOrientation.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(2006, Feature2006PointerAxesOrientation)

Feature2006PointerAxesOrientation::Feature2006PointerAxesOrientation(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature2006PointerAxesOrientation::GetAxesOrientation(Byte* orientation) {
  return shapes::read_value(*this, kGetAxesOrientation, {}, 1, [&](const Bytes& r) {
    // A one-byte reply is required; a null pointer discards the value after a successful read.
    if (orientation) *orientation = r[0];
  });
}

bool Feature2006PointerAxesOrientation::SetAxesOrientation(Byte orientation) {
  return shapes::write_value(*this, kSetAxesOrientation, {orientation});
}

}  // namespace dovod
