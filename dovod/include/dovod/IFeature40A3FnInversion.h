#pragma once
// Feature 0x40A3: Fn key inversion, third form, with an Fn lock that the user toggles on the device.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include <cstdint>

namespace dovod {

class IFeature40A3FnInversion {
 public:
  class Report {
   public:
    virtual ~Report() = default;
    // The inversion or the lock changed for `host`; `source` is 0 when the user changed it on the
    // device, 1 when a host did. Produced on the device's read thread.
    virtual void onFLockChange(std::int16_t host, bool inverted, bool locked, int source) {}
  };

  virtual ~IFeature40A3FnInversion() = default;
  // Function 0.
  virtual bool GetGlobalFnInversion(bool* inverted, bool* locked) = 0;
  // Function 1.
  virtual bool SetGlobalFnInversion(bool inverted) = 0;
};

}  // namespace dovod
