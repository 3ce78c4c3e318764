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
};

}  // namespace dovod
