#pragma once
// Feature 0x2130: the scroll wheel's mode (ratchet or free spin) and its movement reports.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include "dovod/Types.h"

namespace dovod {

class IFeature2130RatchetWheel {
 public:
  class Report {
   public:
    virtual ~Report() = default;
    // The wheel turned by `rotation` (signed) over `periods` report periods. Produced on the
    // device's read thread.
    virtual void onWheelMovement(int rotation, int periods) {}
  };

  virtual ~IFeature2130RatchetWheel() = default;
  // Function 0.
  virtual bool GetWheelMode(Byte* mode) = 0;
  // Function 1, at once (no caching form); also tells the device once that this host configured
  // it.
  virtual bool SetWheelMode(Byte mode) = 0;
};

}  // namespace dovod
