#pragma once
// Feature 0x1B00: the device's special keys, first form: their descriptions and their presses.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include <vector>

#include "dovod/CtrlIdInfo.h"
#include "dovod/Types.h"

namespace dovod {

class IFeature1B00SpecialKeys {
 public:
  class KeyReport {
   public:
    virtual ~KeyReport() = default;
    // The special keys now pressed (empty when all were released). Produced on the device's read
    // thread.
    virtual void onKeyChange(std::vector<unsigned> controls) {}
  };

  virtual ~IFeature1B00SpecialKeys() = default;
  // Function 0: how many controls the device has.
  virtual bool GetCount(unsigned* count) = 0;
  // Function 1: the control at `index` (0 to count - 1).
  virtual bool GetCtrlIdInfo(Byte index, CtrlIdInfo* info) = 0;
};

}  // namespace dovod
