// The read thread's side of the engine: which report answers the pending request, and which
// software ids other programs use, so that ours can move away from theirs.

#include "dovod/LastError.h"
#include "protocol/CommandEngine.h"
#include "protocol/DeviceLog.h"
#include "protocol/DeviceTuning.h"

namespace dovod {
namespace {

// Reads one byte of a message, or 0 when the index is past its end, so short reports can be
// compared without reading out of range. A missing byte therefore compares equal to a real zero
// byte.
Byte at(const Bytes& message, std::size_t index) { return index < message.size() ? message[index] : 0; }

}  // namespace

// Draws from the inclusive range lo..hi, so hi must not be below lo. For example, random(16, 255)
// gives 16 + device_rand() % 240, which is 16 to 255.
int CommandEngine::random(int lo, int hi) { return lo + device_rand() % (hi - lo + 1); }

// Takes the software id lazily from the low nibble of the manager's id. A zero nibble returns 15
// without storing anything, so the host is asked again on every later call. The compare-exchange
// only stores into an empty slot, so a value already set by another thread or by reselect_swid
// wins, and the reload returns whichever value won.
int CommandEngine::swid() {
  int value = swid_.load();
  if (value != 0) return value;
  value = host_.manager_swid() & 0x0F;
  if (value == 0) return 15;
  int expected = 0;
  swid_.compare_exchange_strong(expected, value);
  return swid_.load();
}

// Chooses the id in 1..15 whose last-seen stamp is smallest, meaning it was seen least recently by
// note_foreign_reply. Id 0 is never chosen. Because the comparison is strict and the scan starts
// at 15, a tie keeps the higher id.
void CommandEngine::reselect_swid() {
  std::lock_guard<std::mutex> lock(swid_mutex_);
  int best = 15;
  for (int id = 15; id >= 1; --id) {
    if (swid_last_seen_[id] < swid_last_seen_[best]) best = id;
  }
  swid_ = best;
  swid_reselect_ = false;
}

// Called for each incoming report. Clearing silent_ is what keeps send_synchronous from
// quarantining a device that answers but never completes a command.
void CommandEngine::note_report_received() {
  {
    std::lock_guard<std::mutex> lock(last_report_mutex_);
    last_report_ = Clock::now();
  }
  silent_ = false;
}

CommandEngine::Clock::time_point CommandEngine::last_report() const {
  std::lock_guard<std::mutex> lock(last_report_mutex_);
  return last_report_;
}

void CommandEngine::end_brb_workaround() {
  if (!brb_active_) return;
  DEV_LOG(LOG_INFO, "onConnect", "Deactivating brb workaround");
  brb_active_ = false;
}

// Compares bytes 1 to 3 of the two messages, then byte 4+k for each non-negative echo position k.
// For example, echo {2} also compares byte 6, which is where the ping carries its random echo.
bool CommandEngine::matches_pending(const Bytes& report, const Bytes& request, const std::vector<int>& echo) const {
  for (std::size_t i = 1; i <= 3; ++i) {
    if (at(report, i) != at(request, i)) return false;
  }
  for (int k : echo) {
    if (k < 0) continue;
    const std::size_t position = 4 + static_cast<std::size_t>(k);
    if (at(report, position) != at(request, position)) return false;
  }
  return true;
}

// Reads report bytes 1 to 4 directly, so the report must hold at least five bytes. An error reply
// carries the request's bytes 2 and 3 in its bytes 3 and 4. The VXP 1.0 form also accepts index 0
// in the reply for a request sent to index 0xFF.
bool CommandEngine::is_error_reply_for(const Bytes& report, const Bytes& request) const {
  if (report[2] == kVxp10Error) {
    const bool index_matches = report[1] == at(request, 1) || (report[1] == 0 && at(request, 1) == 0xFF);
    return index_matches && report[3] == at(request, 2) && report[4] == at(request, 3);
  }
  if (report[2] == kVxp20Error) {
    return report[1] == at(request, 1) && report[3] == at(request, 2) && report[4] == at(request, 3);
  }
  return false;
}

// Decides on the read thread whether a report answers the pending request: first as an error
// reply, then by header, then by header plus echoed payload. When a match is found, the report is
// stored and the thread waiting on cmd_done_ is woken.
bool CommandEngine::complete_pending(const Bytes& report) {
  std::unique_lock<std::mutex> lock(cmd_mutex_);
  // Once one report has completed the request, later reports are ignored until a new request is
  // set up.
  if (read_completed_ || pending_.empty()) {
    DEV_LOG(LOG_DEBUG, "onReadHandler", "No command in progress");
    return false;
  }
  bool complete = false;
  if (is_error_reply_for(report, pending_)) {
    DEV_LOG(LOG_DEBUG, "onReadHandler", "Report is a Vexa error response");
    complete = true;
  } else if (matches_pending(report, pending_, {})) {
    if (matches_pending(report, pending_, echo_positions_)) {
      DEV_LOG(LOG_DEBUG, "onReadHandler", "Report is a Vexa command response");
      complete = true;
    } else {
      DEV_LOG(LOG_DEBUG, "onReadHandler",
              "Response with mismatched payload does not complete our pending command. Continuing decoding...");
    }
  } else {
    DEV_LOG(LOG_DEBUG, "onReadHandler",
            "Response with mismatched header does not complete our pending command. Continuing decoding... (!)");
  }
  // A report that answers the previous request, not the current one, is taken as this command's
  // completion and turns the workaround on. This happens only when the workaround is enabled and
  // not already active.
  if (!complete && brb_enabled_ && !brb_active_ && !last_request_.empty() &&
      matches_pending(report, last_request_, last_echo_positions_)) {
    DEV_LOG(LOG_INFO, "onReadHandler", "Response matches previous command. Activating brb workaround.");
    brb_active_ = true;
    brb_initiated_ = true;
    complete = true;
  }
  if (!complete) {
    DEV_LOG(LOG_DEBUG, "onReadHandler", "Command in progress, size is %d", static_cast<int>(pending_.size()));
    return false;
  }
  response_ = report;
  read_completed_ = true;
  // Unlocking before the notify lets the woken waiter take cmd_mutex_ at once.
  lock.unlock();
  cmd_done_.notify_all();
  return true;
}

// A reply that completed nothing but carries our swid means another program is using the same id.
// Flagging a reselect and a ping makes prepare_ping move to another id before the next attempt.
void CommandEngine::note_foreign_reply(unsigned swid) {
  if (swid == static_cast<unsigned>(swid_.load())) {
    DEV_LOG(LOG_INFO, "onReadHandler", "Report is an unexpected command response with our swid 0x%x, so we will switch our swid",
            swid);
    swid_reselect_ = true;
    need_ping_ = true;
  }
  std::lock_guard<std::mutex> lock(swid_mutex_);
  // The stamp only grows, so a higher stamp means seen more recently; reselect_swid picks the
  // lowest. The swid is used directly as an index into swid_last_seen_.
  swid_last_seen_[swid] = ++swid_stamp_;
}

}  // namespace dovod
