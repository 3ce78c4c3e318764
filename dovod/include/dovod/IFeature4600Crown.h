#pragma once
// Feature 0x4600: the crown, a dial with a button: its mode and its turns and presses.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include "dovod/Types.h"

namespace dovod {

class IFeature4600Crown {
 public:
  struct CrownMode {
    Byte mode = 0;          // 0 free spin, 1 ratchet
    bool diverted = false;  // turns and presses go to the host as reports
  };

  struct CrownEventData {
    bool pressed = false;
    int rotation = 0;
    int ratchets = 0;
  };

  class CrownEvent {
   public:
    virtual ~CrownEvent() = default;
    // The crown turned or its button changed while diverted. Produced on the device's read thread.
    virtual void onCrownEvent(CrownEventData data) {}
    // Another program (software id `swid`) set the mode. Produced on the device's read thread.
    virtual void onModeChanged(unsigned swid, CrownMode mode) {}
  };

  virtual ~IFeature4600Crown() = default;
  // Function 0: what the crown can do.
  virtual bool GetCapabilities(Byte* capabilities) = 0;
  // Function 1.
  virtual bool GetMode(CrownMode* mode) = 0;
  // Function 2, at once (no caching form); also tells the device once that this host configured
  // it.
  virtual bool SetMode(const CrownMode& mode) = 0;
};

}  // namespace dovod
