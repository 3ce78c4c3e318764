/*
 * Sends function 0 with no parameters and returns the result of write_value.
 */
#include "protocol/features/Feature1805OOBState.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(1805, Feature1805OOBState)

Feature1805OOBState::Feature1805OOBState(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature1805OOBState::SetOobState() { return shapes::write_value(*this, kSetOobState, {}); }

}  // namespace dovod
