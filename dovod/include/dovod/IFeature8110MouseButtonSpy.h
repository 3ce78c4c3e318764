#pragma once
// Feature 0x8110: lets the host watch the mouse's buttons and remap them in the device.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include <cstdint>
#include <vector>

#include "dovod/Types.h"

namespace dovod {

class IFeature8110MouseButtonSpy {
 public:
  class Report {
   public:
    virtual ~Report() = default;
    // The pressed buttons changed while spying; bit i is button i + 1. Produced on the device's
    // read thread.
    virtual void onButtonReport(std::uint16_t buttons) {}
  };

  virtual ~IFeature8110MouseButtonSpy() = default;
  // Function 0: how many buttons the mouse has.
  virtual bool GetCount(unsigned* count) = 0;
  // Function 1: buttons report to the host instead of acting.
  virtual bool StartSpy() = 0;
  // Function 2.
  virtual bool StopSpy() = 0;
  // Function 3: for each button, the button whose action it performs.
  virtual bool GetRemapping(std::vector<Byte>* map) = 0;
  // Function 4 (at most 15 buttons).
  virtual bool SetRemapping(const std::vector<Byte>& map) = 0;
};

}  // namespace dovod
