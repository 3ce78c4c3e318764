#pragma once
// Feature 0x6010: touch gestures, first form: which are enabled, and the gestures made.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include <cstdint>

namespace dovod {

class IFeature6010Gestures {
 public:
  class Report {
   public:
    virtual ~Report() = default;
    // The user made `gesture`, moving by dx and dy. Produced on the device's read thread.
    virtual void onGesture(unsigned gesture, int dx, int dy) {}
  };

  virtual ~IFeature6010Gestures() = default;
  // Function 0: bit i set when gesture i is enabled.
  virtual bool GetEnabledGestures(std::uint16_t* mask) = 0;
  // Function 1.
  virtual bool SetEnabledGestures(std::uint16_t mask) = 0;
};

}  // namespace dovod
