/*
 * Declares feature 0x2130 with a getter and setter for the wheel mode and a Report stream for
 * movement notifications decoded in onFeatureReport.
 */
#pragma once

#include "dovod/IFeature2130RatchetWheel.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature2130RatchetWheel : public Feature,
                                public IFeature2130RatchetWheel,
                                public Producer<IFeature2130RatchetWheel::Report> {
 public:
  static constexpr int kId = 0x2130;

  Feature2130RatchetWheel(Byte index, std::weak_ptr<IDevice> device);

  bool GetWheelMode(Byte* mode) override;
  bool SetWheelMode(Byte mode) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;

 private:
  static constexpr const char* kTag = "Feature2130RatchetWheel";
  static constexpr int kGetWheelMode = 0;
  static constexpr int kSetWheelMode = 1;
  // Report function number, matched only in onFeatureReport, so sharing 0 with kGetWheelMode does
  // not collide.
  static constexpr int kMovementNotification = 0;
  static constexpr std::size_t kMovementSize = 4;
};

}  // namespace dovod
