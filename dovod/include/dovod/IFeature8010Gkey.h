#pragma once
// Feature 0x8010: the programmable G-keys of a gaming keyboard.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include "dovod/Types.h"

namespace dovod {

class IFeature8010Gkey {
 public:
  class Report {
   public:
    virtual ~Report() = default;
    // The pressed G-keys changed: a 4-byte mask, bit i of byte j for key G(8j + i + 1). Produced
    // on the device's read thread.
    virtual void onButtonReport(Bytes pressed) {}
  };

  virtual ~IFeature8010Gkey() = default;
  // Function 0: how many G-keys the device has.
  virtual bool GetCount(unsigned* count) = 0;
  // Function 1: the device's arrangement of its G-keys.
  virtual bool GetPhysicalLayout(Byte* layout) = 0;
  // Function 2: whether the keys report to the host instead of sending their own keystrokes.
  virtual bool EnableSoftwareControl(bool enabled) = 0;
};

}  // namespace dovod
