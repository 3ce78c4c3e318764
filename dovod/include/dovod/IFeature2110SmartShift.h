#pragma once
// Feature 0x2110: when the scroll wheel leaves its ratchet for free spin on its own.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include "dovod/Types.h"

namespace dovod {

class IFeature2110SmartShift {
 public:
  virtual ~IFeature2110SmartShift() = default;
  // Function 0: the wheel's mode and the speed threshold of the automatic switch.
  virtual bool GetRatchetControlMode(Byte* mode, Byte* threshold) = 0;
  // Function 1.
  virtual bool SetRatchetControlMode(Byte mode, Byte threshold) = 0;
};

}  // namespace dovod
