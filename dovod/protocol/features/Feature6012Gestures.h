/*
 * Declares the 0x6012 gesture feature, which implements IFeature6012Gestures through a 16-bit
 * enabled-gesture mask and produces its Report events from notifications.
 */
#pragma once

#include "dovod/IFeature6012Gestures.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature6012Gestures : public Feature, public IFeature6012Gestures, public Producer<IFeature6012Gestures::Report> {
 public:
  static constexpr int kId = 0x6012;

  Feature6012Gestures(Byte index, std::weak_ptr<IDevice> device);

  bool GetEnabledGestures(std::uint16_t* mask) override;
  bool SetEnabledGestures(std::uint16_t mask) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;
};

}  // namespace dovod
