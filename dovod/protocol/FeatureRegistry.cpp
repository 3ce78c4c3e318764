/*
 * Builds the id-to-creator map once from the catalogue rows and answers lookups against it.
 * Creation tries the registered creator first and drops back to a plain Feature.
 */
#include "protocol/FeatureRegistry.h"

#include "protocol/Feature.h"
#include "protocol/features/FeatureTable.h"

namespace dovod {

FeatureRegistry::FeatureRegistry() {
  for (const feature_catalogue::Row& row : feature_catalogue::kRows) creators_.emplace(row.id, row.create);
}

const FeatureRegistry& FeatureRegistry::instance() {
  static const FeatureRegistry registry;
  return registry;
}

bool FeatureRegistry::has_creator(int id) const { return creators_.count(id) != 0; }

std::vector<int> FeatureRegistry::ids() const {
  std::vector<int> ids;
  ids.reserve(creators_.size());
  for (const auto& [id, creator] : creators_) ids.push_back(id);
  return ids;
}

std::shared_ptr<Feature> FeatureRegistry::create_feature(int id, Byte index, std::weak_ptr<IDevice> device) const {
  auto it = creators_.find(id);
  if (it != creators_.end()) {
    // A creator that returns null is treated like a missing one, so the caller still gets a plain
    // Feature.
    if (std::shared_ptr<Feature> feature = it->second(index, device)) return feature;
  }
  return std::make_shared<Feature>(id, index, std::move(device));
}

}  // namespace dovod
