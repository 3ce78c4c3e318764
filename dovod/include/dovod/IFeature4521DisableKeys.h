#pragma once
// Feature 0x4521: keys the user can switch off (Caps Lock, Num Lock, Scroll Lock, Insert, the
// system key), as a mask of the bits below. A host setting: the caching form keeps the mask while
// the device is away and writes it again when it comes back.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include "dovod/Types.h"

namespace dovod {

class IFeature4521DisableKeys {
 public:
  static constexpr Byte kCapsLock = 0x01;
  static constexpr Byte kNumLock = 0x02;
  static constexpr Byte kScrollLock = 0x04;
  static constexpr Byte kInsert = 0x08;
  static constexpr Byte kSystemKey = 0x10;

  class SettingChange {
   public:
    virtual ~SettingChange() = default;
    // Another program (software id `swid`) set which keys are off. Produced on the device's read
    // thread.
    virtual void onSettingChange(unsigned swid, bool caps_lock, bool num_lock, bool scroll_lock, bool insert,
                                 bool system_key) {}
  };

  virtual ~IFeature4521DisableKeys() = default;
  // Function 0: the keys this device can switch off.
  virtual bool GetCapabilities(Byte* keys) = 0;
  // Function 1: the keys now switched off.
  virtual bool GetDisabledKeys(Byte* keys) = 0;
  // Function 2, at once; also tells the device once that this host configured it.
  virtual bool SetDisabledKeysNow(Byte keys) = 0;
  // As SetDisabledKeysNow; while the device is not connected the mask is cached, LastError cleared
  // and the result true.
  virtual bool SetDisabledKeys(Byte keys) = 0;
};

}  // namespace dovod
