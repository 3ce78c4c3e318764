/*
 * Declares the 0x1805 feature, whose one method sets the OOB state.
 */
#pragma once

#include "dovod/IFeature1805OOBState.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature1805OOBState : public Feature, public IFeature1805OOBState {
 public:
  static constexpr int kId = 0x1805;

  Feature1805OOBState(Byte index, std::weak_ptr<IDevice> device);

  bool SetOobState() override;

 private:
  static constexpr int kSetOobState = 0;
};

}  // namespace dovod
