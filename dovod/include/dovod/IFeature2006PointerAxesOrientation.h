#pragma once
// Feature 0x2006: how the device turns its sensor's axes before reporting motion.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include "dovod/Types.h"

namespace dovod {

class IFeature2006PointerAxesOrientation {
 public:
  virtual ~IFeature2006PointerAxesOrientation() = default;
  // Function 0.
  virtual bool GetAxesOrientation(Byte* orientation) = 0;
  // Function 1.
  virtual bool SetAxesOrientation(Byte orientation) = 0;
};

}  // namespace dovod
