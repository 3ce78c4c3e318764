#pragma once
// Feature 0x2240: tunes a mouse's sensor to the surface under it: calibration, stored surfaces and
// lift-off distance.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include "dovod/Types.h"

namespace dovod {

class IFeature2240SurfaceTuning {
 public:
  class Report {
   public:
    virtual ~Report() = default;
    // The shutter calibration ended. Produced on the device's read thread.
    virtual void onShutterCalibrationDone(bool ok, Byte shutter) {}
    // The surface-quality calibration ended. Produced on the device's read thread.
    virtual void onSqualCalibrationDone(bool ok, Byte squal_min, Byte squal_max) {}
  };

  virtual ~IFeature2240SurfaceTuning() = default;
  // Function 0: starts the shutter calibration; its end comes as onShutterCalibrationDone.
  virtual bool StartShutterCalibration() = 0;
  // Function 1: starts the surface-quality calibration; its end comes as onSqualCalibrationDone.
  virtual bool StartSqualCalibration() = 0;
  // Function 2: how many surfaces the device stores.
  virtual bool GetSurfaceCount(Byte* count) = 0;
  // Function 3: the surface in use.
  virtual bool GetSurface(Byte* surface) = 0;
  // Function 4.
  virtual bool SetSurface(Byte surface) = 0;
  // Function 5: in the device's steps.
  virtual bool GetLiftOffDistance(Byte* distance) = 0;
  // Function 6.
  virtual bool SetLiftOffDistance(Byte distance) = 0;
};

}  // namespace dovod
