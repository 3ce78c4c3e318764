#pragma once
// Feature 0x4531: which host platform each paired host is, among the platforms the device knows.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include <cstdint>

#include "dovod/Types.h"

namespace dovod {

class IFeature4531MultiPlatform {
 public:
  class Report {
   public:
    virtual ~Report() = default;
    // The platform of `host` changed; `source` is 0 when the user changed it on the device, 1 when
    // a host did. Produced on the device's read thread.
    virtual void onPlatformChangeEvent(std::int16_t host, std::int16_t platform, std::int16_t source) {}
  };

  virtual ~IFeature4531MultiPlatform() = default;
  // Function 0: how many platforms and platform descriptors the device knows.
  virtual bool GetFeatureInfos(Byte* platform_count, Byte* descriptor_count) = 0;
  // Function 1: descriptor `index`: its platform and the mask of operating systems it covers.
  virtual bool GetPlatformDescriptor(Byte index, Byte* platform, std::uint16_t* os_mask) = 0;
  // Function 2.
  virtual bool GetHostPlatform(Byte host, Byte* platform) = 0;
  // Function 3.
  virtual bool setHostPlatform(Byte host, Byte platform) = 0;
};

}  // namespace dovod
