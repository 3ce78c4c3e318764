/*
 * Declares the 0x1982 backlight feature. It holds no function constants of its own because the
 * backlight helpers supply the wire layout and the event number.
 */
#pragma once

#include "dovod/IFeature1982Backlight.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature1982Backlight : public Feature,
                             public IFeature1982Backlight,
                             public Producer<IFeature1982Backlight::Report> {
 public:
  static constexpr int kId = 0x1982;

  Feature1982Backlight(Byte index, std::weak_ptr<IDevice> device);

  bool GetBacklightConfig(BacklightStatus* status) override;
  bool SetBacklightConfig(const BacklightStatus& status) override;
  bool GetBacklightInfo(Byte* level_count, Byte* current_level) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;
};

}  // namespace dovod
