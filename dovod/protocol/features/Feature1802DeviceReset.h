/*
 * Declares the 0x1802 device-reset feature with its single fire-and-forget reset call.
 */
#pragma once

#include "dovod/IFeature1802DeviceReset.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature1802DeviceReset : public Feature, public IFeature1802DeviceReset {
 public:
  static constexpr int kId = 0x1802;

  Feature1802DeviceReset(Byte index, std::weak_ptr<IDevice> device);

  void forceDeviceReset() override;

 private:
  static constexpr const char* kTag = "Feature1802DeviceReset";
  static constexpr int kForceDeviceReset = 0;
};

}  // namespace dovod
