#pragma once
// Feature 0x8111: the device measures the latency of its reports and tells the host.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include <cstdint>

#include "dovod/Types.h"

namespace dovod {

class IFeature8111LatencyMonitoring {
 public:
  struct LatencyEventInfo {
    std::uint16_t sequence = 0;    // counts the measurements
    std::uint16_t latency_us = 0;  // from the physical event to the report, in microseconds
  };

  class Report {
   public:
    virtual ~Report() = default;
    // One measurement. Produced on the device's read thread.
    virtual void onLatencyEvent(LatencyEventInfo info) {}
  };

  virtual ~IFeature8111LatencyMonitoring() = default;
  // Function 0: what the device can measure (bit 0: report latency).
  virtual bool GetLatencyCapabilities(Byte* flags) = 0;
  // From GetLatencyCapabilities (function 0): bit 0.
  virtual bool IsLatencyMonitoringSupported(bool* supported) = 0;
};

}  // namespace dovod
