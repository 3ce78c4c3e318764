/*
 * Declares the 0x1983 keyboard backlight feature, which shares its config and info calls with
 * 0x1982 and adds SetBacklightLevel.
 */
#pragma once

#include "dovod/IFeature1983KeyboardBacklight.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature1983KeyboardBacklight : public Feature,
                                     public IFeature1983KeyboardBacklight,
                                     public Producer<IFeature1983KeyboardBacklight::Report> {
 public:
  static constexpr int kId = 0x1983;

  Feature1983KeyboardBacklight(Byte index, std::weak_ptr<IDevice> device);

  bool GetBacklightConfig(BacklightStatus* status) override;
  bool SetBacklightConfig(const BacklightStatus& status) override;
  bool GetBacklightInfo(Byte* level_count, Byte* current_level) override;
  bool SetBacklightLevel(Byte level) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;

 private:
  // The only function id kept here; the config and info ids come from the shared backlight
  // helpers.
  static constexpr int kSetBacklightLevel = 3;
};

}  // namespace dovod
