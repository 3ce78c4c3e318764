// A synchronous command as features see it: answered from the reply cache when it may be, otherwise
// attempted until it succeeds, with a ping before a retry, a firmware check after a lost reply and
// quarantine for a device that stays silent.

#include <thread>

#include "core/ThreadPump.h"
#include "dovod/LastError.h"
#include "protocol/CommandEngine.h"
#include "protocol/DeviceLog.h"
#include "protocol/DeviceTuning.h"

namespace dovod {
namespace {

// Report id of the short report the ping is sent in.
constexpr Byte kShortReport = 0x10;

// Errors treated as transient: the command loop sets need_ping_ and tries again. Any other error
// ends the command at once.
bool is_soft_command_error(ErrorCode code) {
  switch (code) {
    case ErrorCode::NoResponse: case ErrorCode::Vxp10ErrorBusy: case ErrorCode::Vxp10ErrorResource:
    case ErrorCode::Vxp20ErrorBusy: case ErrorCode::WriteDeviceGone: case ErrorCode::SwidCollision: return true;
    default: return false;
  }
}

// The ping's transient errors differ from the command's: the two VXP 1.0 busy and resource codes
// count as hard errors here.
bool is_soft_ping_error(ErrorCode code) {
  switch (code) {
    case ErrorCode::NoResponse: case ErrorCode::Vxp20ErrorBusy: case ErrorCode::WriteDeviceGone:
    case ErrorCode::SwidCollision: return true;
    default: return false;
  }
}

}  // namespace

// The loop makes at most max_retries_ + 1 attempts (i runs from 0 to max_retries_). A ping that
// asks for a retry uses up an attempt without sending the command.
bool CommandEngine::send_synchronous(const Bytes& request, Bytes& reply, int cache_mode,
                                     const std::vector<int>& echo_positions) {
  DEV_LOG(LOG_DEBUG, "sendSynchronousCommand", "sendSynchronousCommand enter, dev=%s", hwdev_->path().c_str());
  if (request.size() > 3) {
    DEV_LOG(LOG_DEBUG, "sendSynchronousCommand", "sendSynchronousCommand cmd starts with %02x %02x %02x %02x",
            request[0], request[1], request[2], request[3]);
  }
  // Only a request of at least four bytes whose byte 2 is below 0x80 may be served from or stored
  // in the cache, and only with cache_mode 1.
  const bool cacheable = cache_mode == 1 && request.size() > 3 && request[2] < 0x80;
  if (cacheable) {
    if (cache_lookup(request, reply)) {
      DEV_LOG(LOG_DEBUG, "sendSynchronousCommand", "sendSynchronousCommand exit (true, returning cached data)");
      return true;
    }
    DEV_LOG(LOG_DEBUG, "sendSynchronousCommand", "requested command not in cache:");
  }
  if (quarantined_) {
    DEV_LOG(LOG_WARNING, "sendSynchronousCommand", "device is quarantined, returning NotConnected");
    set_last_error(ErrorCode::NotConnected);
    return false;
  }
  // Set before the first attempt and cleared by note_report_received on the read thread. If it is
  // still set after silent_threshold_ attempts, no report at all has come in.
  silent_ = true;
  for (int i = 0;; ++i) {
    if (i > max_retries_) {
      set_last_error(ErrorCode::NoResponse);
      DEV_LOG(LOG_WARNING, "sendSynchronousCommand", "sendSynchronousCommand exit (false, NoResponse)");
      host_.command_failed();
      return false;
    }
    // Devices with bus type 0 are never quarantined; they simply run out of retries.
    if (i > silent_threshold_ && silent_ && hwdev_->bus_type() != 0) {
      DEV_LOG(LOG_WARNING, "sendSynchronousCommand", "device was silent for %d tries, quarantining it until it reconnects",
              silent_threshold_);
      quarantined_ = true;
      host_.quarantine();
      set_last_error(ErrorCode::NotConnected);
      return false;
    }
    const PingResult ping = ping_if_needed(request, i);
    if (ping == PingResult::Retry) continue;
    if (ping == PingResult::Fail) return false;
    // After any NoResponse, the firmware is checked before each further attempt. The saved error
    // is set again after command_failed so the caller sees the check's failure.
    if (noresponse_seen_ && !host_.check_firmware()) {
      const LastError failure = last_error();
      DEV_LOG(LOG_WARNING, "sendSynchronousCommand", "before sending command the fw check failed, err=%d",
              to_int(failure.code));
      host_.command_failed();
      set_last_error(failure.code, failure.system_error, failure.message);
      return false;
    }
    // Feature-based devices get the current swid written into the request, so each attempt uses
    // the id in force at that moment.
    const Bytes attempt = host_.feature_based() ? with_swid(request, swid()) : request;
    if (send_once(attempt, reply, echo_positions)) {
      DEV_LOG(LOG_DEBUG, "sendSynchronousCommand", "sendSynchronousCommand exit (true, success)");
      const int current = swid();
      // Stores the reply only if both the request and the reply carry the swid that is current
      // now. The id may have been reselected while the attempt ran.
      if (cacheable && reply.size() > 3 && (attempt[3] & 0x0F) == current && (reply[3] & 0x0F) == current) {
        cache_store(attempt, reply);
      }
      return true;
    }
    const LastError failure = last_error();
    if (is_soft_command_error(failure.code)) {
      DEV_LOG(LOG_WARNING, "sendSynchronousCommand",
              "synchronous command soft error errcode=%d, will ping and retry %d more times", to_int(failure.code),
              max_retries_ - i);
      need_ping_ = true;
      if (failure.code == ErrorCode::NoResponse) noresponse_seen_ = true;
      continue;
    }
    DEV_LOG(LOG_WARNING, "sendSynchronousCommand", "synchronous command hard error errcode=%d", to_int(failure.code));
    host_.command_failed();
    set_last_error(failure.code, failure.system_error, failure.message);
    return false;
  }
}

// Proceed means send the command; Retry sends the caller's loop to its next attempt; Fail ends the
// command, with the error already set.
CommandEngine::PingResult CommandEngine::ping_if_needed(const Bytes& request, int attempt) {
  if (!need_ping_) return PingResult::Proceed;
  DEV_LOG(LOG_INFO, "sendSynchronousCommand", "need a ping");
  need_ping_ = false;
  if (!host_.feature_based()) {
    DEV_LOG(LOG_INFO, "sendSynchronousCommand", "not sending ping because device not feature based");
    return PingResult::Proceed;
  }
  prepare_ping(attempt);
  const Byte echo = static_cast<Byte>(random(16, 255));
  // Ping layout: report 0x10, the device index from request byte 1 (0xFF if absent), feature index
  // 0, then 0x10 | swid, two zero bytes and a random echo byte at position 6. Echo position {2}
  // makes the reply match only when that byte comes back.
  const Bytes ping_request{kShortReport, request.size() > 1 ? request[1] : Byte{0xFF}, 0x00,
                           static_cast<Byte>(0x10 | swid()), 0x00, 0x00, echo};
  Bytes ping_reply;
  if (!send_once(ping_request, ping_reply, {2})) {
    const ErrorCode code = last_error().code;
    if (is_soft_ping_error(code)) {
      DEV_LOG(LOG_WARNING, "sendSynchronousCommand", "on ping soft error errcode=%d, will ping and retry %d more times",
              to_int(code), max_retries_ - attempt);
      need_ping_ = true;
      return PingResult::Retry;
    }
    DEV_LOG(LOG_WARNING, "sendSynchronousCommand", "Device::sendSynchronousCommand exit (false, ping hard error %d)",
            to_int(code));
    host_.command_failed();
    set_last_error(code);
    return PingResult::Fail;
  }
  DEV_LOG(LOG_INFO, "sendSynchronousCommand", "ping successful");
  // need_ping_ can be set again while the ping runs, for example by note_foreign_reply. The ping
  // then counts as a retry.
  return need_ping_ ? PingResult::Retry : PingResult::Proceed;
}

// Waits before every ping except on the first attempt. The delay is the base shifted left by the
// attempt number, plus jitter below ping_jitter_ms. For example, base 10 on attempt 3 gives 80 ms
// plus jitter. Any pending swid reselect is done here, before the ping reads swid().
void CommandEngine::prepare_ping(int attempt) {
  if (attempt > 0) {
    DEV_LOG(LOG_INFO, "sendSynchronousCommand", "delaying before ping");
    const DeviceTuning tuning = device_tuning();
    const long long jitter = tuning.ping_jitter_ms > 0 ? device_rand() % tuning.ping_jitter_ms : 0;
    const long long backoff = static_cast<long long>(tuning.ping_backoff_base_ms) << attempt;
    pumped_sleep(std::chrono::milliseconds(jitter + backoff));
  }
  DEV_LOG(LOG_INFO, "sendSynchronousCommand", "sending ping");
  if (swid_reselect_) reselect_swid();
}

}  // namespace dovod
