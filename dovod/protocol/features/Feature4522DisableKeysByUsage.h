/*
 * Declares the 0x4522 feature class, implementing the IFeature4522DKU interface with four request
 * functions and no reports.
 */
#pragma once

#include "dovod/IFeature4522DKU.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature4522DisableKeysByUsage : public Feature, public IFeature4522DKU {
 public:
  static constexpr int kId = 0x4522;

  Feature4522DisableKeysByUsage(Byte index, std::weak_ptr<IDevice> device);

  bool GetCapabilities(Byte* max_keys) override;
  bool DisableKeys(const std::vector<Byte>& usages) override;
  bool EnableKeys(const std::vector<Byte>& usages) override;
  bool EnableAllKeys() override;

 private:
  // Request function indexes, one per interface method.
  static constexpr int kGetCapabilities = 0;
  static constexpr int kDisableKeys = 1;
  static constexpr int kEnableKeys = 2;
  static constexpr int kEnableAllKeys = 3;
};

}  // namespace dovod
