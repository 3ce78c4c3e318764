/*
 * Declares the 0x40A0 feature class implementing the IFeature40A0FnInversion get and set of one
 * inversion flag.
 */
#pragma once

#include "dovod/IFeature40A0FnInversion.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature40A0FnInversion : public Feature, public IFeature40A0FnInversion {
 public:
  static constexpr int kId = 0x40A0;

  Feature40A0FnInversion(Byte index, std::weak_ptr<IDevice> device);

  bool GetFnInversion(bool* inverted) override;
  bool SetFnInversion(bool inverted) override;

 private:
  // Request function indexes for the getter and the setter.
  static constexpr int kGetFnInversion = 0;
  static constexpr int kSetFnInversion = 1;
};

}  // namespace dovod
