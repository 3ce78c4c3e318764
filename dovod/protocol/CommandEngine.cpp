// One request written and its reply awaited: the pending record that the read thread completes,
// error replies and silence turned into error codes, and the cross-process mutex around it all.

#include "protocol/CommandEngine.h"

#include "core/ThreadPump.h"
#include "dovod/LastError.h"
#include "protocol/DeviceLog.h"
#include "protocol/DeviceTuning.h"

namespace dovod {
namespace {

// Releases the cross-process mutex on every path out of a command attempt.
class NamedMutexHold {
 public:
  // The mutex counts as held only when it is open and lock_for succeeded. For a mutex that is not
  // open, lock_for is never called, so LastError keeps whatever it held before.
  NamedMutexHold(platform::NamedMutex& mutex, bool open, std::chrono::milliseconds limit)
      : mutex_(mutex), held_(open && mutex.lock_for(limit)) {}
  bool held() const { return held_; }
  // Only a lock this hold took is released, on every return path of the attempt.
  ~NamedMutexHold() {
    if (held_) mutex_.unlock();
  }
  NamedMutexHold(const NamedMutexHold&) = delete;
  NamedMutexHold& operator=(const NamedMutexHold&) = delete;

 private:
  platform::NamedMutex& mutex_;
  const bool held_;
};

}  // namespace

CommandEngine::CommandEngine(ICommandEngineHost& host, std::shared_ptr<IHardwareDevice> hwdev)
    : host_(host), hwdev_(std::move(hwdev)) {}

// named_mutex_wanted_ is set even when init fails. Later attempts then refuse to go ahead unshared
// instead of quietly skipping the mutex.
bool CommandEngine::open_named_mutex(const std::string& name) {
  named_mutex_wanted_ = true;
  named_mutex_open_ = named_mutex_.init(name);
  return named_mutex_open_;
}

void CommandEngine::report_failure(ErrorCode code, unsigned third, unsigned long system_error) {
  set_last_error(code, system_error);
  host_.report_write_failure(code, third);
  set_last_error(code, system_error);
}

bool CommandEngine::send(const Bytes& request, bool subscribe_first) {
  if (abandoned_) {
    DEV_LOG(LOG_WARNING, "sendCommand", "Device::sendCommand() - abandoned!");
    set_last_error(ErrorCode::Abandoned);
    return false;
  }
  if (host_.removed()) {
    DEV_LOG(LOG_WARNING, "sendCommand", "Device::sendCommand() - removed!");
    set_last_error(ErrorCode::DeviceRemoved);
    return false;
  }
  if (!hwdev_->connected()) {
    DEV_LOG(LOG_WARNING, "sendCommand", "Device::sendCommand() - hardware device not open!");
    set_last_error(ErrorCode::InvalidDeviceHandle);
    return false;
  }
  if (subscribe_first && !host_.ensure_subscribed()) return false;
  // The hardware device's error stays in LastError and is only logged here.
  if (!hwdev_->write(request, subscribe_first)) {
    DEV_LOG(LOG_WARNING, "sendCommand", "Device::sendCommand() - hwdev->write() failed, errcode = %d!",
            to_int(last_error().code));
    return false;
  }
  return true;
}

bool CommandEngine::send_once(const Bytes& request, Bytes& reply, const std::vector<int>& echo_positions) {
  // Subscribing takes the hardware device's producer lock, under which replies arrive and take the
  // command mutex; so it happens before the command mutex is taken.
  if (!abandoned_ && !host_.removed()) host_.ensure_subscribed();
  // The wait is bounded by named_mutex_wait_ms.
  NamedMutexHold named(named_mutex_, named_mutex_open_, std::chrono::milliseconds(device_tuning().named_mutex_wait_ms));
  // A program that never asked for the mutex goes ahead, while one whose mutex failed to open or
  // to lock stops here.
  if (named_mutex_wanted_ && !named.held()) {
    // Going ahead without it would let this program's requests cross another's on the channel.
    const LastError failure = last_error();
    DEV_LOG(LOG_WARNING, "sendSynchronousCommandWithoutRetry",
            "sendSynchronousCommandWithoutRetry could not take the named mutex: %s",
            failure.message ? failure.message : "not open");
    // When the mutex is open, LastError holds lock_for's failure, so its system error is passed
    // on. A mutex that never opened reports 0.
    report_failure(ErrorCode::NotAvailable, 0, named_mutex_open_ ? failure.system_error : 0);
    return false;
  }
  std::unique_lock<std::mutex> lock(cmd_mutex_);
  // The lock is dropped before reporting, because report_failure produces events, which never
  // happen under cmd_mutex_.
  if (swid_reselect_ && host_.feature_based()) {
    lock.unlock();
    report_failure(ErrorCode::SwidCollision, static_cast<unsigned>(swid()));
    return false;
  }
  // On failure write_pending has already released the lock and set LastError.
  if (!write_pending(lock, request, echo_positions)) return false;

  if (brb_active_) {
    DEV_LOG(LOG_INFO, "sendSynchronousCommandWithoutRetry",
            "sendSynchronousCommandWithoutRetry brb workaround sending extra get protocol request to flush response");
    // The report is 7 bytes of zero except byte 3, which holds 0x10 plus the low four bits of the
    // software id: swid 2 gives 0x12. It is sent without subscribing, and its result is ignored.
    Bytes flush(7, 0);
    flush[3] = static_cast<Byte>(0x10 | (swid() & 0x0F));
    send(flush, false);
  }

  const int timeout_ms = hwdev_->command_timeout_ms();
  int elapsed_ms = 0;
  const AttemptOutcome outcome = wait_for_reply(lock, timeout_ms, elapsed_ms);
  return judge_outcome(outcome, reply, elapsed_ms, timeout_ms);
}

bool CommandEngine::write_pending(std::unique_lock<std::mutex>& lock, const Bytes& request,
                                  const std::vector<int>& echo_positions) {
  // The request is recorded under cmd_mutex_ before it is written, so the read thread finds it
  // pending when its reply arrives.
  pending_ = request;
  echo_positions_ = echo_positions;
  read_completed_ = false;
  brb_initiated_ = false;

  hwdev_->before_synchronous_command();
  if (send(request, true)) return true;

  const LastError failure = last_error();
  DEV_LOG(LOG_WARNING, "sendSynchronousCommandWithoutRetry",
          "Device::sendSynchronousCommandWithoutRetry() - sendCommand failed!");
  // The check runs while cmd_mutex_ is still held. The write's own failure is copied first because
  // the check may replace LastError.
  const bool reachable = hwdev_->verify_connection_following_timeout();
  // Restores the idle state the engine starts in and clears the request before the lock is
  // released.
  read_completed_ = true;
  remember_last_request();
  pending_.clear();
  lock.unlock();
  ErrorCode code = failure.code;
  if (!reachable) {
    DEV_LOG(LOG_WARNING, "sendSynchronousCommandWithoutRetry",
            "Device::sendSynchronousCommandWithoutRetry() - not connected after timeout!");
    code = ErrorCode::NotConnected;
    report_failure(code);
  } else {
    // With the device reachable, the write's error is restored as it was and is not passed to
    // report_failure.
    set_last_error(failure.code, failure.system_error, failure.message);
  }
  DEV_LOG(LOG_WARNING, "sendSynchronousCommandWithoutRetry", "sendSynchronousCommandWithoutRetry returning error %d",
          to_int(code));
  return false;
}

CommandEngine::AttemptOutcome CommandEngine::wait_for_reply(std::unique_lock<std::mutex>& lock, int timeout_ms,
                                                            int& elapsed_ms) {
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::milliseconds(timeout_ms);
  const auto done = [this] { return read_completed_; };
  // On a thread with a pump (a window's) the pump runs whenever it falls due, with the command
  // mutex free as it is while waiting.
  for (auto due = pump_due(); !read_completed_ && due < deadline; due = pump_due()) {
    // A wake by completion ends the loop. Reaching `due` instead runs the pump with the command
    // mutex released, so the read thread can still complete the attempt.
    if (cmd_done_.wait_until(lock, due, done)) break;
    lock.unlock();
    run_pump();
    lock.lock();
  }
  // Returns at once when the reply already came, and otherwise waits out the time after the last
  // pump slot.
  cmd_done_.wait_until(lock, deadline, done);
  elapsed_ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  // Still under cmd_mutex_, the request is kept for the receiver workaround and cleared. The
  // outcome is copied so that judging runs without the lock.
  remember_last_request();
  pending_.clear();
  AttemptOutcome outcome;
  outcome.completed = read_completed_;
  outcome.brb_initiated = brb_initiated_;
  outcome.abandoned = abandoned_;
  if (outcome.completed) outcome.response = response_;
  lock.unlock();
  return outcome;
}

void CommandEngine::remember_last_request() {
  if (!brb_enabled_) return;
  last_request_ = pending_;
  last_echo_positions_ = echo_positions_;
}

// Abandoned is judged before completed because abandon sets read_completed_ too. Otherwise an
// abandoned attempt would be taken as answered with a stale response_.
bool CommandEngine::judge_outcome(const AttemptOutcome& outcome, Bytes& reply, int elapsed_ms, int timeout_ms) {
  if (outcome.brb_initiated) {
    DEV_LOG(LOG_INFO, "sendSynchronousCommandWithoutRetry",
            "Device::_initiated_brb_workaround, returning no response to trigger a quick retry");
    report_failure(ErrorCode::NoResponse);
    return false;
  }
  if (outcome.abandoned) {
    DEV_LOG(LOG_WARNING, "sendSynchronousCommandWithoutRetry", "Device::sendSynchronousCommandWithoutRetry() - abandoned!");
    report_failure(ErrorCode::Abandoned);
    return false;
  }
  if (outcome.completed) {
    const Bytes& response = outcome.response;
    // The marker sits at byte 2 and the error number at byte 5. Reports of 4 or 5 bytes read error
    // number 0. For example, 0x8F with number 3 maps to Vxp10ErrorFirst + 3, while number 20 maps
    // to Vxp10ErrorOther. The number is passed on as the system error.
    const unsigned error_byte = response.size() > 5 ? response[5] : 0;
    if (response.size() >= 4 && response[2] == kVxp10Error) {
      const int code = error_byte <= 12 ? to_int(ErrorCode::Vxp10ErrorFirst) + static_cast<int>(error_byte)
                                         : to_int(ErrorCode::Vxp10ErrorOther);
      report_failure(static_cast<ErrorCode>(code), 0, error_byte);
      return false;
    }
    if (response.size() >= 4 && response[2] == kVxp20Error) {
      const int code = error_byte <= 9 ? to_int(ErrorCode::Vxp20ErrorFirst) + static_cast<int>(error_byte)
                                        : to_int(ErrorCode::Vxp20ErrorOther);
      report_failure(static_cast<ErrorCode>(code), 0, error_byte);
      return false;
    }
    reply = response;
    DEV_LOG(LOG_DEBUG, "sendSynchronousCommandWithoutRetry", "pid %04x elapsed command time %d ms", hwdev_->pid(),
            elapsed_ms);
    return true;
  }
  DEV_LOG(LOG_WARNING, "sendSynchronousCommandWithoutRetry",
          "Device::sendSynchronousCommandWithoutRetry timeout, no response after %d ms, timeout was %d ms", elapsed_ms,
          timeout_ms);
  // After silence, reachability decides between NoResponse and NotConnected.
  if (hwdev_->verify_connection_following_timeout()) {
    DEV_LOG(LOG_WARNING, "sendSynchronousCommandWithoutRetry", "Device::sendSynchronousCommandWithoutRetry() - no response!");
    report_failure(ErrorCode::NoResponse);
  } else {
    DEV_LOG(LOG_WARNING, "sendSynchronousCommandWithoutRetry",
            "Device::sendSynchronousCommandWithoutRetry() - not connected after timeout!");
    report_failure(ErrorCode::NotConnected);
  }
  return false;
}

void CommandEngine::abandon() {
  DEV_LOG(LOG_INFO, "abandon", "Device::abandon enter");
  // The flag is set before read_completed_, so the waiting attempt, once woken, sees abandoned and
  // reports Abandoned.
  abandoned_ = true;
  DEV_LOG(LOG_INFO, "abandon", "Device::abandon setting readCompleted_");
  {
    std::lock_guard<std::mutex> lock(cmd_mutex_);
    // Set under cmd_mutex_ so the waiter's predicate cannot miss it. The notification follows
    // outside the lock.
    read_completed_ = true;
  }
  cmd_done_.notify_all();
  DEV_LOG(LOG_INFO, "abandon", "Device::abandon exit");
}

}  // namespace dovod
