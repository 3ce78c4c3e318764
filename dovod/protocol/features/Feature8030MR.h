/*
 * Declares the 0x8030 MR feature: one LED request and one button notification, produced as
 * IFeature8030MR::Report events.
 */
#pragma once

#include "dovod/IFeature8030MR.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature8030MR : public Feature, public IFeature8030MR, public Producer<IFeature8030MR::Report> {
 public:
  static constexpr int kId = 0x8030;

  Feature8030MR(Byte index, std::weak_ptr<IDevice> device);

  bool SetLed(bool on) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;

 private:
  static constexpr int kSetLed = 0;
  static constexpr int kButtonNotification = 0;
};

}  // namespace dovod
