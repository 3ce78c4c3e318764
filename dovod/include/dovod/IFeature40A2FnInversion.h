#pragma once
// Feature 0x40A2: whether the top row of keys sends its media functions without Fn (second form).
// A host setting: the caching form keeps the value while the device is away and writes it again
// when it comes back.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

namespace dovod {

class IFeature40A2FnInversion {
 public:
  class SettingChange {
   public:
    virtual ~SettingChange() = default;
    // Another program (software id `swid`) set the inversion. Produced on the device's read thread.
    virtual void onSettingChange(unsigned swid, bool inverted) {}
  };

  virtual ~IFeature40A2FnInversion() = default;
  // Function 0.
  virtual bool GetGlobalFnInversion(bool* inverted) = 0;
  // Function 1, at once; also tells the device once that this host configured it.
  virtual bool SetGlobalFnInversionNow(bool inverted) = 0;
  // As SetGlobalFnInversionNow; while the device is not connected the value is cached, LastError
  // cleared and the result true.
  virtual bool SetGlobalFnInversion(bool inverted) = 0;
};

}  // namespace dovod
