#pragma once
// Feature 0x1A00: a presenter's pointer light and its vibration alerts.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include "dovod/Types.h"

namespace dovod {

class IFeature1A00PresenterControl {
 public:
  virtual ~IFeature1A00PresenterControl() = default;
  // Function 0: what the presenter can do (bit 0 pointer light, bit 1 vibration).
  virtual bool GetCapabilities(Byte* capabilities) = 0;
  // Function 1: the pointer light's state.
  virtual bool GetPointerState(Byte* state) = 0;
  // Function 2.
  virtual bool SetPointerState(Byte state) = 0;
  // Function 3: vibrates with the given pattern.
  virtual bool Vibrate(Byte pattern) = 0;
};

}  // namespace dovod
