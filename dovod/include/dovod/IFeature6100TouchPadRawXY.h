#pragma once
// Feature 0x6100: a touchpad's raw finger positions, reported to the host when switched on.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include <cstdint>

#include "dovod/Types.h"

namespace dovod {

class IFeature6100TouchPadRawXY {
 public:
  struct DualXYData {
    std::uint16_t x1 = 0;
    std::uint16_t y1 = 0;
    std::uint16_t x2 = 0;
    std::uint16_t y2 = 0;
    Byte fingers = 0;
  };

  class Report {
   public:
    virtual ~Report() = default;
    // The positions of up to two fingers. Produced on the device's read thread.
    virtual void onDualXYData(DualXYData data) {}
    // The device changed its raw reporting state by itself. Produced on the device's read thread.
    virtual void onModeChanged(unsigned state) {}
  };

  virtual ~IFeature6100TouchPadRawXY() = default;
  // Function 0: the touchpad's size in its own units.
  virtual bool GetTouchpadInfo(std::uint16_t* width, std::uint16_t* height) = 0;
  // Function 1.
  virtual bool GetRawReportState(Byte* state) = 0;
  // Function 2, at once (no caching form); also tells the device once that this host configured
  // it.
  virtual bool SetRawReportStateNow(Byte state) = 0;
};

}  // namespace dovod
