/*
 * Declares feature 0x2006 with a getter and setter for its axes-orientation byte, sent as device
 * functions 0 and 1.
 */
#pragma once

#include "dovod/IFeature2006PointerAxesOrientation.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature2006PointerAxesOrientation : public Feature, public IFeature2006PointerAxesOrientation {
 public:
  static constexpr int kId = 0x2006;

  Feature2006PointerAxesOrientation(Byte index, std::weak_ptr<IDevice> device);

  bool GetAxesOrientation(Byte* orientation) override;
  bool SetAxesOrientation(Byte orientation) override;

 private:
  static constexpr int kGetAxesOrientation = 0;
  static constexpr int kSetAxesOrientation = 1;
};

}  // namespace dovod
