/*
 * Declares the 0x2205 feature class, which binds the IFeature2205PointerMotionScaling interface to
 * a Feature at a given index on a device held by weak pointer.
 */
#pragma once

#include "dovod/IFeature2205PointerMotionScaling.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature2205PointerMotionScaling : public Feature, public IFeature2205PointerMotionScaling {
 public:
  static constexpr int kId = 0x2205;

  Feature2205PointerMotionScaling(Byte index, std::weak_ptr<IDevice> device);

  bool GetPointerScalingValue(std::uint16_t* value) override;
  bool SetPointerScalingValue(std::uint16_t value) override;

 private:
  static constexpr int kGetPointerScalingValue = 0;
  static constexpr int kSetPointerScalingValue = 1;
  // Tag passed as the first field of the write_setting descriptor in SetPointerScalingValue.
  static constexpr const char* kTag = "Feature2205PointerMotionScaling";
};

}  // namespace dovod
