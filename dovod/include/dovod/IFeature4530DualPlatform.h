#pragma once
// Feature 0x4530: which of two host platforms the device's keys are laid out for.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include <cstdint>

namespace dovod {

class IFeature4530DualPlatform {
 public:
  class Report {
   public:
    virtual ~Report() = default;
    // The user switched the platform on the device. Produced on the device's read thread.
    virtual void onPlatformChangeEvent(std::int16_t platform) {}
  };

  virtual ~IFeature4530DualPlatform() = default;
  // Function 0.
  virtual bool GetPlatform(std::int16_t* platform) = 0;
  // Function 1.
  virtual bool SetPlatform(std::int16_t platform) = 0;
};

}  // namespace dovod
