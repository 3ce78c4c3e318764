#pragma once
// Feature 0x1981: how long the keyboard's backlight stays on after the last key press.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include <cstdint>

namespace dovod {

class IFeature1981KeyboardBacklight {
 public:
  class Report {
   public:
    virtual ~Report() = default;
    // The backlight changed: its level, its duration in seconds and its status. Produced on the
    // device's read thread.
    virtual void onBacklightChangeEvent(std::int16_t level, std::int16_t duration, std::int16_t status) {}
  };

  virtual ~IFeature1981KeyboardBacklight() = default;
  // Function 0: in seconds.
  virtual bool GetBacklightDuration(std::uint16_t* seconds) = 0;
  // Function 1.
  virtual bool SetBacklightDuration(std::uint16_t seconds) = 0;
};

}  // namespace dovod
