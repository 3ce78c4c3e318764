#pragma once
// The version byte of the features that ask the device for it themselves (0x1F20, 0x8070,
// 0x8310) instead of keeping the one from discovery: unknown (255) until the root's GetFeature for
// the feature's own id succeeds, asked again on every query while unknown. Safe on any thread.

#include <atomic>

#include "protocol/Feature.h"

namespace dovod {

class OwnVersion {
 public:
  static constexpr int kUnknown = 255;

  // The version, asking the root (never from the reply cache) while it is unknown; kUnknown when
  // the device, its root or the answer is missing.
  int get(Feature& feature);

 private:
  static constexpr int kRootId = 0x0000;
  static constexpr int kNotCacheable = 0;

  std::atomic<int> version_{kUnknown};
};

}  // namespace dovod
