/*
 * Declares the 0x8020 M-key feature, which implements IFeature8020Mkeys, sets LEDs through one
 * byte and produces Report events for button notifications.
 */
#pragma once

#include "dovod/IFeature8020Mkeys.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature8020Mkeys : public Feature, public IFeature8020Mkeys, public Producer<IFeature8020Mkeys::Report> {
 public:
  static constexpr int kId = 0x8020;

  Feature8020Mkeys(Byte index, std::weak_ptr<IDevice> device);

  bool GetCount(unsigned* count) override;
  bool SetLeds(Byte lit) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;

 private:
  static constexpr int kGetCount = 0;
  static constexpr int kSetLeds = 1;
  static constexpr int kButtonNotification = 0;
};

}  // namespace dovod
