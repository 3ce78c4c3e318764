/*
 * Reads and writes one 16-bit pointer scaling value on feature 0x2205, each call going through the
 * shared shapes helpers with this feature's function index.
 */
#include "protocol/features/Feature2205PointerMotionScaling.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(2205, Feature2205PointerMotionScaling)

Feature2205PointerMotionScaling::Feature2205PointerMotionScaling(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature2205PointerMotionScaling::GetPointerScalingValue(std::uint16_t* value) {
  // Expects a 2-byte reply and decodes the value with shapes::be16 at offset 0; a null pointer
  // skips the store but the call's result is still returned.
  return shapes::read_value(*this, kGetPointerScalingValue, {}, 2, [&](const Bytes& r) {
    if (value) *value = shapes::be16(r, 0);
  });
}

bool Feature2205PointerMotionScaling::SetPointerScalingValue(std::uint16_t value) {
  // Sends two argument bytes, shapes::hi then shapes::lo of the value, the same width that
  // GetPointerScalingValue decodes.
  return shapes::write_setting(*this, {kTag, "dovod::Feature2205PointerMotionScaling::SetPointerScalingValue", false},
                               kSetPointerScalingValue, {shapes::hi(value), shapes::lo(value)});
}

}  // namespace dovod
