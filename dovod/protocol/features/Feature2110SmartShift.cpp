/*
 * Reads and writes the ratchet control mode of feature 0x2110 as a pair of bytes, mode then
 * threshold, using the same order for the reply and the request.
 */
#include "protocol/features/Feature2110SmartShift.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(2110, Feature2110SmartShift)

Feature2110SmartShift::Feature2110SmartShift(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature2110SmartShift::GetRatchetControlMode(Byte* mode, Byte* threshold) {
  return shapes::read_value(*this, kGetRatchetControlMode, {}, 2, [&](const Bytes& r) {
    // Either pointer may be null to skip that field.
    if (mode) *mode = r[0];
    if (threshold) *threshold = r[1];
  });
}

bool Feature2110SmartShift::SetRatchetControlMode(Byte mode, Byte threshold) {
  return shapes::write_value(*this, kSetRatchetControlMode, {mode, threshold});
}

}  // namespace dovod
