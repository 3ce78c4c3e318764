/*
 * Declares the 0x1981 keyboard backlight feature. As a Producer of its Report interface, it
 * delivers the change events decoded in onFeatureReport to subscribers.
 */
#pragma once

#include "dovod/IFeature1981KeyboardBacklight.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature1981KeyboardBacklight : public Feature,
                                     public IFeature1981KeyboardBacklight,
                                     public Producer<IFeature1981KeyboardBacklight::Report> {
 public:
  static constexpr int kId = 0x1981;

  Feature1981KeyboardBacklight(Byte index, std::weak_ptr<IDevice> device);

  bool GetBacklightDuration(std::uint16_t* seconds) override;
  bool SetBacklightDuration(std::uint16_t seconds) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;

 private:
  static constexpr int kGetBacklightDuration = 0;
  static constexpr int kSetBacklightDuration = 1;
  // Event numbers are compared only in onFeatureReport, so sharing 0 with kGetBacklightDuration
  // does not collide.
  static constexpr int kChangeNotification = 0;
  // Three 2-byte fields: level, duration, status.
  static constexpr std::size_t kChangeSize = 6;
};

}  // namespace dovod
