/*
 * Declares the 0x1814 change-host feature, which implements the public interface and produces
 * CookieChange events.
 */
#pragma once

#include "dovod/IFeature1814ChangeHost.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature1814ChangeHost : public Feature,
                              public IFeature1814ChangeHost,
                              public Producer<IFeature1814ChangeHost::CookieChange> {
 public:
  static constexpr int kId = 0x1814;

  Feature1814ChangeHost(Byte index, std::weak_ptr<IDevice> device);

  bool GetHostInfo(Byte* host_count, Byte* current_host) override;
  bool SetCurrentHost(Byte host) override;
  bool GetCookies(std::vector<Byte>* cookies) override;
  bool SetCookie(Byte host, Byte cookie) override;

 protected:
  void onUnexpectedResponse(unsigned function, unsigned swid, const Bytes& payload) override;

 private:
  static constexpr int kGetHostInfo = 0;
  static constexpr int kSetCurrentHost = 1;
  static constexpr int kGetCookies = 2;
  // It is unsigned because onUnexpectedResponse compares it with an unsigned function.
  static constexpr unsigned kSetCookie = 3;
};

}  // namespace dovod
