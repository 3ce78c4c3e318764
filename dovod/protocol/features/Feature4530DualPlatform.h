/*
 * Declares the 0x4530 feature class, implementing IFeature4530DualPlatform and producing Report
 * events for platform changes.
 */
#pragma once

#include "dovod/IFeature4530DualPlatform.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature4530DualPlatform : public Feature,
                                public IFeature4530DualPlatform,
                                public Producer<IFeature4530DualPlatform::Report> {
 public:
  static constexpr int kId = 0x4530;

  Feature4530DualPlatform(Byte index, std::weak_ptr<IDevice> device);

  bool GetPlatform(std::int16_t* platform) override;
  bool SetPlatform(std::int16_t platform) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;

 private:
  // Index 0 serves both the read request and incoming change reports.
  static constexpr int kGetPlatform = 0;
  static constexpr int kSetPlatform = 1;
};

}  // namespace dovod
