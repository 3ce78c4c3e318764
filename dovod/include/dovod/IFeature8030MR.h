#pragma once
// Feature 0x8030: the macro-record key and its light.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

namespace dovod {

class IFeature8030MR {
 public:
  class Report {
   public:
    virtual ~Report() = default;
    // The key was pressed or released. Produced on the device's read thread.
    virtual void onButtonReport(bool pressed) {}
  };

  virtual ~IFeature8030MR() = default;
  // Function 0: switches the key's light.
  virtual bool SetLed(bool on) = 0;
};

}  // namespace dovod
