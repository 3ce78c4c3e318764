#pragma once
// Feature 0x1000: the battery's charge in percent, the next level it will report and its status.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include <cstdint>

namespace dovod {

class IFeature1000BatteryUnifiedLevelStatus {
 public:
  class Report {
   public:
    virtual ~Report() = default;
    // The device announced a new level or status. Produced on the device's read thread.
    virtual void onBatteryLevelStatus(std::int16_t level, std::int16_t next_level, std::int16_t status) {}
  };

  virtual ~IFeature1000BatteryUnifiedLevelStatus() = default;
  // Function 0.
  virtual bool GetBatteryLevelStatus(std::int16_t* level, std::int16_t* next_level, std::int16_t* status) = 0;
  // Function 1: how many levels the device reports, and its capability flags.
  virtual bool GetBatteryCapability(unsigned* level_count, unsigned* flags) = 0;
};

}  // namespace dovod
