/*
 * Reads and writes a 16-bit cookie on the device through two feature functions. It also turns
 * SetCookie responses that arrive through the unexpected-response hook into onCookieSet events for
 * ConfigReport subscribers. GetCookie and SetCookie send synchronously and report failure through
 * their bool result. Of the two, only GetCookie sets its own error, CommandResponseTooShort, when
 * the reply is short.
 */
#include "protocol/features/Feature0020ConfigChange.h"

#include "dovod/LastError.h"
#include "dovod/xLog.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(0020, Feature0020ConfigChange)

Feature0020ConfigChange::Feature0020ConfigChange(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature0020ConfigChange::GetCookie(std::uint16_t* cookie) {
  Bytes reply;
  // The cookie is what another program may change at any time: never from the reply cache.
  if (!sendFeatureCommand(kGetCookie, {}, reply, 0)) return false;
  if (reply.size() < 2) {
    set_last_error(ErrorCode::CommandResponseTooShort);
    return false;
  }
  // The first reply byte is the high one, so a reply starting 0x12 0x34 gives 0x1234.
  const auto value = static_cast<std::uint16_t>(reply[0] << 8 | reply[1]);
  // A null cookie pointer still sends the query and logs the value before returning true.
  if (cookie) *cookie = value;
  xLog(kTag, LOG_INFO, "dovod::Feature0020ConfigChange::GetCookie", "Feature0020ConfigChange::GetCookie(*cookie = 0x%04x)",
       value);
  return true;
}

bool Feature0020ConfigChange::SetCookie(std::uint16_t cookie) {
  Bytes reply;
  // The cookie is sent high byte first, the same order GetCookie reads, so 0xABCD goes out as 0xAB
  // 0xCD.
  if (!sendFeatureCommand(kSetCookie, {static_cast<Byte>(cookie >> 8), static_cast<Byte>(cookie)}, reply, 0)) {
    return false;
  }
  xLog(kTag, LOG_INFO, "dovod::Feature0020ConfigChange::SetCookie", "Feature0020ConfigChange::SetCookie(cookie = 0x%04x)",
       cookie);
  return true;
}

void Feature0020ConfigChange::onUnexpectedResponse(unsigned function, unsigned swid, const Bytes& payload) {
  xLog(kTag, LOG_INFO, "dovod::Feature0020ConfigChange::onUnexpectedResponse",
       "Feature0020ConfigChange::onUnexpectedResponse(func=%d, swid=0x%x)", static_cast<int>(function), swid);
  // Only SetCookie responses that carry both cookie bytes become events, and the swid of the
  // response is passed to subscribers unchanged.
  if (function != kSetCookie || payload.size() < 2) return;
  // The same byte order as GetCookie applies, and any bytes after the first two are ignored.
  const auto cookie = static_cast<std::uint16_t>(payload[0] << 8 | payload[1]);
  Producer<IFeature0020ConfigChange::ConfigReport>::produce(
      [swid, cookie](IFeature0020ConfigChange::ConfigReport* s) { s->onCookieSet(swid, cookie); },
      "Feature0020ConfigChange::ConfigReport::onCookieSet");
}

}  // namespace dovod
