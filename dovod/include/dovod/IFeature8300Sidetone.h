#pragma once
// Feature 0x8300: how loud a headset plays the wearer's own voice back, 0 to 100.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include "dovod/Types.h"

namespace dovod {

class IFeature8300Sidetone {
 public:
  virtual ~IFeature8300Sidetone() = default;
  // Function 0.
  virtual bool getSidetoneLevel(Byte* level) = 0;
  // Function 1.
  virtual bool setSidetoneLevel(Byte level) = 0;
};

}  // namespace dovod
