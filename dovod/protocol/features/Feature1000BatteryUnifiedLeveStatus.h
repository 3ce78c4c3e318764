/*
 * Declares the 0x1000 battery level-status feature, which implements the public interface and
 * produces its Report events.
 */
#pragma once

#include "dovod/IFeature1000BatteryUnifiedLevelStatus.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature1000BatteryUnifiedLeveStatus : public Feature,
                                            public IFeature1000BatteryUnifiedLevelStatus,
                                            public Producer<IFeature1000BatteryUnifiedLevelStatus::Report> {
 public:
  static constexpr int kId = 0x1000;

  Feature1000BatteryUnifiedLeveStatus(Byte index, std::weak_ptr<IDevice> device);

  bool GetBatteryLevelStatus(std::int16_t* level, std::int16_t* next_level, std::int16_t* status) override;
  bool GetBatteryCapability(unsigned* level_count, unsigned* flags) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;

 private:
  // Function 0 both reads the level status and, in onFeatureReport, marks the reports that become
  // events.
  static constexpr int kGetBatteryLevelStatus = 0;
  static constexpr int kGetBatteryCapability = 1;
  // Shared by the read and the report size check, so both paths decode the same three-byte layout.
  static constexpr std::size_t kLevelStatusSize = 3;
};

}  // namespace dovod
