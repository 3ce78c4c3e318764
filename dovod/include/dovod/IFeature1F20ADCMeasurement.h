#pragma once
// Feature 0x1F20: the device's analogue measurements (its supply voltage and what it derives from
// it), read on request or reported when they cross the thresholds the host set. Its version is
// asked of the device by the feature itself (feature_version()).
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include <cstdint>

#include "dovod/Types.h"

namespace dovod {

class IFeature1F20ADCMeasurement {
 public:
  struct DeviceState {
    std::uint16_t voltage_mv = 0;
    Byte level = 0;   // percent
    Byte status = 0;  // 0 discharging, 1 charging, 2 full, 3 fault
  };

  class Report {
   public:
    virtual ~Report() = default;
    // The measured state changed. Produced on the device's read thread.
    virtual void onStatusChange(DeviceState state) {}
  };

  virtual ~IFeature1F20ADCMeasurement() = default;
  // Function 0: how many channels the device measures.
  virtual bool GetCapabilities(Byte* channel_count, Byte* flags) = 0;
  // Function 1: channel `channel`'s last measurement in millivolts.
  virtual bool GetMeasurement(Byte channel, std::uint16_t* millivolts) = 0;
  // Function 2.
  virtual bool GetDeviceState(DeviceState* state) = 0;
  // Function 3: the voltages, in millivolts, whose crossing makes the device report its state.
  virtual bool GetReportThresholds(std::uint16_t* low_mv, std::uint16_t* high_mv) = 0;
  // Function 4.
  virtual bool SetReportThresholds(std::uint16_t low_mv, std::uint16_t high_mv) = 0;
};

}  // namespace dovod
