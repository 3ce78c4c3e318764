/*
 * Declares the 0x1A00 presenter control feature, with four functions numbered 0 to 3 in the order
 * of its public methods and no event handler.
 */
#pragma once

#include "dovod/IFeature1A00PresenterControl.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature1A00PresenterControl : public Feature, public IFeature1A00PresenterControl {
 public:
  static constexpr int kId = 0x1A00;

  Feature1A00PresenterControl(Byte index, std::weak_ptr<IDevice> device);

  bool GetCapabilities(Byte* capabilities) override;
  bool GetPointerState(Byte* state) override;
  bool SetPointerState(Byte state) override;
  bool Vibrate(Byte pattern) override;

 private:
  static constexpr int kGetCapabilities = 0;
  static constexpr int kGetPointerState = 1;
  static constexpr int kSetPointerState = 2;
  static constexpr int kVibrate = 3;
};

}  // namespace dovod
