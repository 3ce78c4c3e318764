#pragma once
// Feature 0x1983: a keyboard's backlight: on or off, effect and level, and the level directly.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include "dovod/BacklightStatus.h"
#include "dovod/Types.h"

namespace dovod {

class IFeature1983KeyboardBacklight {
 public:
  class Report {
   public:
    virtual ~Report() = default;
    // The backlight changed: how many levels it has, the current one and its state. Produced on
    // the device's read thread.
    virtual void onBacklightEventChange(Byte level_count, Byte current_level, BacklightStatus status) {}
  };

  virtual ~IFeature1983KeyboardBacklight() = default;
  // Function 0.
  virtual bool GetBacklightConfig(BacklightStatus* status) = 0;
  // Function 1.
  virtual bool SetBacklightConfig(const BacklightStatus& status) = 0;
  // Function 2: how many levels the backlight has, and the current one.
  virtual bool GetBacklightInfo(Byte* level_count, Byte* current_level) = 0;
  // Function 3.
  virtual bool SetBacklightLevel(Byte level) = 0;
};

}  // namespace dovod
