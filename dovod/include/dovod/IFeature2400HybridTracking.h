#pragma once
// Feature 0x2400: the hybrid tracking engine of a gaming mouse: whether it runs, how it reports,
// and its raw data and speed state.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include <cstdint>

#include "dovod/Types.h"

namespace dovod {

class IFeature2400HybridTracking {
 public:
  struct SpeedInfo {
    Byte engine = 0;          // the engine now tracking
    std::uint16_t speed = 0;  // in the device's units
  };

  class Report {
   public:
    virtual ~Report() = default;
    // Raw data of the engine, as the device sends it. Produced on the device's read thread.
    virtual void onHybridRawData(Bytes data) {}
    // The engine or the speed changed. Produced on the device's read thread.
    virtual void onHybridStateChange(SpeedInfo info) {}
  };

  virtual ~IFeature2400HybridTracking() = default;
  // Function 0.
  virtual bool IsHybridEngineEnabled(bool* enabled) = 0;
  // Function 1.
  virtual bool EnableHybridEngine(bool enabled) = 0;
  // Function 2.
  virtual bool GetHybridReportingMode(Byte* mode) = 0;
  // Function 3.
  virtual bool SetHybridReportingMode(Byte mode) = 0;
};

}  // namespace dovod
