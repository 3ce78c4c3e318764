#pragma once
// Feature 0x2121: the high-resolution scroll wheel: its resolution, direction and whether its
// movement goes to the host as reports.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include "dovod/Types.h"

namespace dovod {

class IFeature2121HiResWheel {
 public:
  static constexpr Byte kDiverted = 0x01;
  static constexpr Byte kHighResolution = 0x02;
  static constexpr Byte kInverted = 0x04;

  class Report {
   public:
    virtual ~Report() = default;
    // The wheel moved while diverted, over `periods` report periods. Produced on the device's read
    // thread.
    virtual void onWheelMovement(bool high_resolution, unsigned periods, int vertical, int horizontal) {}
  };

  class RatchetSwitch {
   public:
    virtual ~RatchetSwitch() = default;
    // The user switched between ratchet and free spin. Produced on the device's read thread.
    virtual void onRatchetSwitch(bool ratchet) {}
  };

  class SettingChange {
   public:
    virtual ~SettingChange() = default;
    // Another program (software id `swid`) set the wheel mode; the device answered with its
    // multiplier and its ratchets per turn. Produced on the device's read thread.
    virtual void onSettingChange(unsigned swid, bool diverted, bool high_resolution, bool inverted, unsigned multiplier,
                                 unsigned ratchets) {}
  };

  virtual ~IFeature2121HiResWheel() = default;
  // Function 0: high-resolution steps per low-resolution step, and capability flags.
  virtual bool GetWheelCapability(Byte* multiplier, Byte* flags) = 0;
  // Function 1: the mode as a mask of the bits above.
  virtual bool GetWheelMode(Byte* mode) = 0;
  // Function 2, at once (no caching form); also tells the device once that this host configured
  // it.
  virtual bool SetWheelMode(Byte mode) = 0;
  // Function 3.
  virtual bool GetRatchetSwitchState(bool* ratchet) = 0;
};

}  // namespace dovod
