#pragma once

#include "dovod/IFeature0001FeatureSet.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature0001FeatureSet : public Feature, public IFeature0001FeatureSet {
 public:
  static constexpr int kId = 0x0001;

  Feature0001FeatureSet(Byte index, std::weak_ptr<IDevice> device);

  bool GetCount(int* count) override;
  bool GetFeatureID(int featureIndex, int* featureId, bool* engineeringHidden, bool* swHidden, bool* obsolete,
                    int* version) override;

 private:
  static constexpr const char* kTag = "Feature0001FeatureSet";
  static constexpr int kGetCount = 0;
  static constexpr int kGetFeatureID = 1;
  // The feature table of a device does not change while its firmware stays the same.
  static constexpr int kCacheable = 1;
};

}  // namespace dovod
