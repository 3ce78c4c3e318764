/*
 * Declares feature 0x2110 with one getter and one setter for its mode and threshold bytes, as
 * device functions 0 and 1.
 */
#pragma once

#include "dovod/IFeature2110SmartShift.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature2110SmartShift : public Feature, public IFeature2110SmartShift {
 public:
  static constexpr int kId = 0x2110;

  Feature2110SmartShift(Byte index, std::weak_ptr<IDevice> device);

  bool GetRatchetControlMode(Byte* mode, Byte* threshold) override;
  bool SetRatchetControlMode(Byte mode, Byte threshold) override;

 private:
  static constexpr int kGetRatchetControlMode = 0;
  static constexpr int kSetRatchetControlMode = 1;
};

}  // namespace dovod
