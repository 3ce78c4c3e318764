/*
 * Reads how many hosts the device knows and which one is current, switches the current host, and
 * reads or sets a per-host cookie byte. SetCookie responses that arrive through the
 * unexpected-response hook become onCookieChange events naming the owning device.
 */
#include "protocol/features/Feature1814ChangeHost.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT_UNLOGGED(1814, Feature1814ChangeHost)

Feature1814ChangeHost::Feature1814ChangeHost(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature1814ChangeHost::GetHostInfo(Byte* host_count, Byte* current_host) {
  // Two bytes: the host count is in r[0] and the current host is in r[1].
  return shapes::read_value(*this, kGetHostInfo, {}, 2, [&](const Bytes& r) {
    if (host_count) *host_count = r[0];
    if (current_host) *current_host = r[1];
  });
}

bool Feature1814ChangeHost::SetCurrentHost(Byte host) { return shapes::write_value(*this, kSetCurrentHost, {host}); }

bool Feature1814ChangeHost::GetCookies(std::vector<Byte>* cookies) {
  // The count sits at byte 0, with one cookie byte per entry.
  return shapes::read_list(*this, kGetCookies, {}, 0, 1, cookies, [](const Bytes& r, std::size_t at) { return r[at]; });
}

bool Feature1814ChangeHost::SetCookie(Byte host, Byte cookie) {
  return shapes::write_value(*this, kSetCookie, {host, cookie});
}

void Feature1814ChangeHost::onUnexpectedResponse(unsigned function, unsigned, const Bytes& payload) {
  // Only function 3 responses that carry both the host byte and the cookie byte become events.
  if (function != kSetCookie || payload.size() < 2) return;
  // The lambda keeps this shared_ptr, so the device object lives as long as the lambda does. The
  // swid is not forwarded.
  std::shared_ptr<IDevice> owner = device();
  // Both bytes are widened to std::int16_t for the event.
  const std::int16_t host = payload[0];
  const std::int16_t cookie = payload[1];
  Producer<IFeature1814ChangeHost::CookieChange>::produce(
      [owner, host, cookie](IFeature1814ChangeHost::CookieChange* s) { s->onCookieChange(owner, host, cookie); },
      "Feature1814ChangeHost::CookieChange::onCookieChange");
}

}  // namespace dovod
