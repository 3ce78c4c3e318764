#pragma once
// Feature 0x1001: the battery's voltage, charging state and level.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include "dovod/BatteryInfo.h"
#include "dovod/Types.h"

namespace dovod {

class IFeature1001BatteryVoltage {
 public:
  class Report {
   public:
    virtual ~Report() = default;
    // The battery's state changed. Produced on the device's read thread.
    virtual void OnBatteryInfoChange(BatteryInfo info) {}
  };

  virtual ~IFeature1001BatteryVoltage() = default;
  // Function 0.
  virtual bool GetBatteryInfo(BatteryInfo* info) = 0;
  // Function 1: what the device can report about its battery.
  virtual bool GetCapabilities(Byte* flags) = 0;
};

}  // namespace dovod
