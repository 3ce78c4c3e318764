/*
 * Caches a feature's version once the root's GetFeature reports it; any failure leaves it unknown,
 * so the next call asks again.
 */
#include "protocol/features/OwnVersion.h"

#include "dovod/IDevice.h"
#include "dovod/IFeature0000Root.h"

namespace dovod {

int OwnVersion::get(Feature& feature) {
  const int known = version_.load();
  if (known != kUnknown) return known;
  std::shared_ptr<IDevice> device = feature.device();
  if (!device) return kUnknown;
  auto root = std::dynamic_pointer_cast<IFeature0000Root>(device->feature_by_id(kRootId));
  int version = kUnknown;
  if (!root || !root->GetFeature(feature.feature_id(), nullptr, nullptr, nullptr, nullptr, &version, kNotCacheable)) {
    return kUnknown;
  }
  // Two threads can both ask while it is unknown; the later store wins.
  version_.store(version);
  return version;
}

}  // namespace dovod
