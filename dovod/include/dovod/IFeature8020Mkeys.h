#pragma once
// Feature 0x8020: the M-keys that select a gaming keyboard's macro bank, and their lights.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include "dovod/Types.h"

namespace dovod {

class IFeature8020Mkeys {
 public:
  class Report {
   public:
    virtual ~Report() = default;
    // The pressed M-keys changed; bit i is key M(i + 1). Produced on the device's read thread.
    virtual void onButtonReport(Byte pressed) {}
  };

  virtual ~IFeature8020Mkeys() = default;
  // Function 0: how many M-keys the device has.
  virtual bool GetCount(unsigned* count) = 0;
  // Function 1: switches the keys' lights, bit i for key M(i + 1).
  virtual bool SetLeds(Byte lit) = 0;
};

}  // namespace dovod
