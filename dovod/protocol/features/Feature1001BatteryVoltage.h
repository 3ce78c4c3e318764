/*
 * Declares the 0x1001 battery-voltage feature together with the decode helper shared by its read
 * path and its report path.
 */
#pragma once

#include "dovod/IFeature1001BatteryVoltage.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature1001BatteryVoltage : public Feature,
                                  public IFeature1001BatteryVoltage,
                                  public Producer<IFeature1001BatteryVoltage::Report> {
 public:
  static constexpr int kId = 0x1001;

  Feature1001BatteryVoltage(Byte index, std::weak_ptr<IDevice> device);

  bool GetBatteryInfo(BatteryInfo* info) override;
  bool GetCapabilities(Byte* flags) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;

 private:
  static constexpr int kGetBatteryInfo = 0;
  static constexpr int kGetCapabilities = 1;
  // The bytes decode reads: two through be16 plus two single bytes.
  static constexpr std::size_t kInfoSize = 4;

  static BatteryInfo decode(const Bytes& b);
};

}  // namespace dovod
