/*
 * Declares the 0x6010 gesture feature. It is a Feature that implements IFeature6010Gestures, reads
 * and writes the enabled gestures as a 16-bit mask, and is a Producer of Report events, with an
 * onFeatureReport override for incoming notifications.
 */
#pragma once

#include "dovod/IFeature6010Gestures.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature6010Gestures : public Feature, public IFeature6010Gestures, public Producer<IFeature6010Gestures::Report> {
 public:
  static constexpr int kId = 0x6010;

  Feature6010Gestures(Byte index, std::weak_ptr<IDevice> device);

  bool GetEnabledGestures(std::uint16_t* mask) override;
  bool SetEnabledGestures(std::uint16_t mask) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;
};

}  // namespace dovod
