#pragma once
// Feature 0x8123: force-feedback effects that the host downloads into a device's slots and starts.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include <cstdint>
#include <vector>

#include "dovod/Types.h"

namespace dovod {

class IFeature8123ForceFeedback {
 public:
  class ForceNotification {
   public:
    virtual ~ForceNotification() = default;
    // The effects in these slots ran out and were removed. Produced on the device's read thread.
    virtual void onExpiredForces(std::vector<unsigned> slots) {}
  };

  virtual ~IFeature8123ForceFeedback() = default;
  // Function 0: how many effect slots the device has, and capability flags.
  virtual bool GetInfo(Byte* slot_count, Byte* flags) = 0;
  // Function 1: removes every effect.
  virtual bool ResetAll() = 0;
  // Function 3: stores an effect (at most 16 bytes, the device's format); `slot` gets its slot.
  virtual bool DownloadEffect(const Bytes& effect, Byte* slot) = 0;
  // Function 4: starts (1) or stops (0) the effect in `slot`.
  virtual bool SetEffectState(Byte slot, Byte state) = 0;
  // Function 5.
  virtual bool DestroyEffect(Byte slot) = 0;
  // Function 6: the angle of the wheel's travel, in degrees.
  virtual bool GetAperture(std::uint16_t* degrees) = 0;
  // Function 7.
  virtual bool SetAperture(std::uint16_t degrees) = 0;
  // Function 8: the gain applied to every effect, and the boost.
  virtual bool GetGlobalGains(Byte* gain, Byte* boost) = 0;
};

}  // namespace dovod
