#pragma once
// Feature 0x1814: the hosts a device is paired with, which of them it serves, and a cookie per host
// that host software writes to recognise its own.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include <cstdint>
#include <memory>
#include <vector>

#include "dovod/Types.h"

namespace dovod {

class IDevice;

class IFeature1814ChangeHost {
 public:
  class CookieChange {
   public:
    virtual ~CookieChange() = default;
    // Another program wrote the cookie of `host` on `device`. Produced on the device's read thread.
    virtual void onCookieChange(std::shared_ptr<IDevice> device, std::int16_t host, std::int16_t cookie) {}
  };

  virtual ~IFeature1814ChangeHost() = default;
  // Function 0: how many hosts the device can pair with, and the one it serves now.
  virtual bool GetHostInfo(Byte* host_count, Byte* current_host) = 0;
  // Function 1: the device moves to `host` once it has acknowledged.
  virtual bool SetCurrentHost(Byte host) = 0;
  // Function 2: one cookie per host, in host order.
  virtual bool GetCookies(std::vector<Byte>* cookies) = 0;
  // Function 3.
  virtual bool SetCookie(Byte host, Byte cookie) = 0;
};

}  // namespace dovod
