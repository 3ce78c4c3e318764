#pragma once
// Feature 0x1A01: a 3D motion sensor: its reporting state, its calibration and its reports.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include <cstdint>

#include "dovod/Types.h"

namespace dovod {

class IFeature1A013DSensor {
 public:
  class RawXYZReport {
   public:
    virtual ~RawXYZReport() = default;
    // Raw acceleration on three axes. Produced on the device's read thread.
    virtual void onRawXYZReport(std::int16_t x, std::int16_t y, std::int16_t z) {}
  };

  class Notif1Report {
   public:
    virtual ~Notif1Report() = default;
    // Orientation on three axes. Produced on the device's read thread.
    virtual void onNotif1(std::int16_t x, std::int16_t y, std::int16_t z) {}
  };

  class Notif2Report {
   public:
    virtual ~Notif2Report() = default;
    // A motion gesture the sensor recognised. Produced on the device's read thread.
    virtual void onNotif2(Byte gesture) {}
  };

  virtual ~IFeature1A013DSensor() = default;
  // Function 0.
  virtual bool GetCapabilities(Byte* capabilities) = 0;
  // Function 1: which reports the sensor sends (bit 0 raw, bit 1 orientation, bit 2 gestures).
  virtual bool GetReportingState(Byte* reports) = 0;
  // Function 2.
  virtual bool SetReportingState(Byte reports) = 0;
  // Function 3: the offsets the last calibration found.
  virtual bool GetCalibration(std::int16_t* x, std::int16_t* y, std::int16_t* z) = 0;
  // Function 4: calibrates with the device lying still.
  virtual bool Calibrate() = 0;
};

}  // namespace dovod
