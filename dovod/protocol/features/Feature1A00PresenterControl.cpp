/*
 * Maps each 0x1A00 presenter function to one request. The capability and pointer-state getters
 * read a single reply byte, and the pointer-state setter and Vibrate send a single parameter byte.
 */
#include "protocol/features/Feature1A00PresenterControl.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(1A00, Feature1A00PresenterControl)

Feature1A00PresenterControl::Feature1A00PresenterControl(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature1A00PresenterControl::GetCapabilities(Byte* capabilities) {
  return shapes::read_value(*this, kGetCapabilities, {}, 1, [&](const Bytes& r) {
    if (capabilities) *capabilities = r[0];
  });
}

bool Feature1A00PresenterControl::GetPointerState(Byte* state) {
  return shapes::read_value(*this, kGetPointerState, {}, 1, [&](const Bytes& r) {
    if (state) *state = r[0];
  });
}

bool Feature1A00PresenterControl::SetPointerState(Byte state) {
  return shapes::write_value(*this, kSetPointerState, {state});
}

// The pattern byte is not checked here and goes out unchanged.
bool Feature1A00PresenterControl::Vibrate(Byte pattern) { return shapes::write_value(*this, kVibrate, {pattern}); }

}  // namespace dovod
