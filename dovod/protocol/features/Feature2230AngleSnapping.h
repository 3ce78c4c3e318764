/*
 * Declares the 0x2230 feature class, exposing the angle snapping getter and setter of
 * IFeature2230AngleSnapping over a Feature bound to a device index.
 */
#pragma once

#include "dovod/IFeature2230AngleSnapping.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature2230AngleSnapping : public Feature, public IFeature2230AngleSnapping {
 public:
  static constexpr int kId = 0x2230;

  Feature2230AngleSnapping(Byte index, std::weak_ptr<IDevice> device);

  bool GetAngleSnapping(bool* enabled) override;
  bool SetAngleSnapping(bool enabled) override;

 private:
  // Function indexes placed in each request to this feature.
  static constexpr int kGetAngleSnapping = 0;
  static constexpr int kSetAngleSnapping = 1;
};

}  // namespace dovod
