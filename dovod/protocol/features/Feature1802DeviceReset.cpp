/*
 * Asks the device to reset through function 0.
 */
#include "protocol/features/Feature1802DeviceReset.h"

#include "dovod/xLog.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(1802, Feature1802DeviceReset)

Feature1802DeviceReset::Feature1802DeviceReset(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

void Feature1802DeviceReset::forceDeviceReset() {
  Bytes reply;
  // The reply is discarded and a failure is only logged at debug level, so callers cannot learn
  // the outcome.
  if (!sendFeatureCommand(kForceDeviceReset, {}, reply, 0)) {
    xLog(kTag, LOG_DEBUG, "dovod::Feature1802DeviceReset::forceDeviceReset",
         "Feature1802DeviceReset::forceDeviceReset failed");
  }
}

}  // namespace dovod
