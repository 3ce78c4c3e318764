/*
 * Declares the 0x8300 sidetone feature: two one-byte commands, no report handler, and lower camel
 * case method names as its interface declares them.
 */
#pragma once

#include "dovod/IFeature8300Sidetone.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature8300Sidetone : public Feature, public IFeature8300Sidetone {
 public:
  static constexpr int kId = 0x8300;

  Feature8300Sidetone(Byte index, std::weak_ptr<IDevice> device);

  bool getSidetoneLevel(Byte* level) override;
  bool setSidetoneLevel(Byte level) override;

 private:
  static constexpr int kGetSidetoneLevel = 0;
  static constexpr int kSetSidetoneLevel = 1;
};

}  // namespace dovod
