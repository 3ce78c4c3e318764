#pragma once
// Feature 0x2005: whether the device swaps its primary and secondary buttons. A host setting: the
// caching form keeps the value while the device is away and writes it again when it comes back.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

namespace dovod {

class IFeature2005ButtonSwapCancel {
 public:
  class SettingChange {
   public:
    virtual ~SettingChange() = default;
    // Another program (software id `swid`) set the swap mode. Produced on the device's read thread.
    virtual void onSettingChange(unsigned swid, bool swapped) {}
  };

  virtual ~IFeature2005ButtonSwapCancel() = default;
  // Function 0: the current mode.
  virtual bool GetSwapMode(bool* swapped) = 0;
  // Function 1, at once; also tells the device once that this host configured it.
  virtual bool SetSwapModeNow(bool swapped) = 0;
  // As SetSwapModeNow; while the device is not connected the value is cached, LastError cleared
  // and the result true.
  virtual bool SetSwapMode(bool swapped) = 0;
};

}  // namespace dovod
