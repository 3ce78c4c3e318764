/*
 * Declares feature 0x1E00 with one getter and one setter for its hidden-features flag, sent as
 * device functions 0 and 1.
 */
#pragma once

#include "dovod/IFeature1E00EnableHiddenFeatures.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature1E00EnableHiddenFeatures : public Feature, public IFeature1E00EnableHiddenFeatures {
 public:
  static constexpr int kId = 0x1E00;

  Feature1E00EnableHiddenFeatures(Byte index, std::weak_ptr<IDevice> device);

  bool GetEnableHiddenFeatures(bool* enabled) override;
  bool SetEnableHiddenFeatures(bool enabled) override;

 private:
  static constexpr int kGetEnableHiddenFeatures = 0;
  static constexpr int kSetEnableHiddenFeatures = 1;
};

}  // namespace dovod
