#pragma once
// The process-wide map from feature id to the creator of its class, made on first use from the rows
// of the feature catalogue (features/FeatureTable.h) and only read afterwards, so every listed class
// is there before the first device exists, whichever unit asks first.

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "dovod/Types.h"

namespace dovod {

class IDevice;
class Feature;

using FeatureCreator = std::function<std::shared_ptr<Feature>(Byte index, std::weak_ptr<IDevice> device)>;

class FeatureRegistry {
 public:
  static const FeatureRegistry& instance();

  bool has_creator(int id) const;
  // The registered ids in ascending order.
  std::vector<int> ids() const;
  // Never fails: an id without a class gets a plain Feature that casts to no feature interface.
  std::shared_ptr<Feature> create_feature(int id, Byte index, std::weak_ptr<IDevice> device) const;

 private:
  FeatureRegistry();

  std::map<int, FeatureCreator> creators_;
};

}  // namespace dovod
