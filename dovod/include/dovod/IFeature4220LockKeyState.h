#pragma once
// Feature 0x4220: the state of the lock keys as a mask (bit 0 Num Lock, bit 1 Caps Lock, bit 2
// Scroll Lock).
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include <cstdint>

namespace dovod {

class IFeature4220LockKeyState {
 public:
  class Report {
   public:
    virtual ~Report() = default;
    // A lock key changed; `state` is the new mask. Produced on the device's read thread.
    virtual void onLockKeyChange(std::int16_t state) {}
  };

  virtual ~IFeature4220LockKeyState() = default;
  // Function 0.
  virtual bool GetLockState(std::int16_t* state) = 0;
};

}  // namespace dovod
