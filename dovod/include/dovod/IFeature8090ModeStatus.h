#pragma once
// Feature 0x8090: two status bytes of a gaming device's operating mode.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include "dovod/Types.h"

namespace dovod {

class IFeature8090ModeStatus {
 public:
  class Report {
   public:
    virtual ~Report() = default;
    // The mode changed. Produced on the device's read thread.
    virtual void onStatusReport(Byte status0, Byte status1) {}
  };

  virtual ~IFeature8090ModeStatus() = default;
  // Function 0.
  virtual bool GetModeStatus(Byte* status0, Byte* status1) = 0;
};

}  // namespace dovod
