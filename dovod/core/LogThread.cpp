#include <algorithm>
#include <chrono>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "core/LogFile.h"
#include "core/LogGlobals.h"
#include "core/LogState.h"
#include "core/LogTime.h"
#include "dovod/Vs2003SingletonThreadCleanup.h"
#include "dovod/xLog.h"
#include "platform/Process.h"

namespace dovod::log {
namespace {

constexpr char kShutdown[] = "dovod::LogBuffer::shutdown";

// How often a caller waiting for room looks again without being told: a safety net only, the
// log thread tells the waiters when it has made room.
constexpr std::chrono::milliseconds kRoomLook{10};

// Messages waiting that end the log thread's batch wait early, well before the first buffer fills.
constexpr std::uint32_t kBatchHurry = LogBuffer::kFirstSlots / 4;

// Set while this thread drains buffers or writes directly, so that a line logged meanwhile is
// written as it is instead of draining again from inside the drain.
thread_local bool t_in_output = false;
// Set on the log thread, which cannot wait for itself to make room.
thread_local bool t_log_thread = false;

class OutputScope {
 public:
  OutputScope() : was_(t_in_output) { t_in_output = true; }
  ~OutputScope() { t_in_output = was_; }
  bool nested() const { return was_; }

 private:
  bool was_;
};

// The counts shared with the writers change in steps: a change per message would make every
// writer fetch their line again each time.
constexpr std::uint32_t kSettleEvery = 256;

void settle_written(LogState& s) {
  if (s.unsettled == 0) return;
  s.pending.fetch_sub(s.unsettled, std::memory_order_seq_cst);
  s.written.fetch_add(s.unsettled, std::memory_order_seq_cst);
  s.unsettled = 0;
}

void write_out(const LogRecord& record) {
  output_to_file(record);
  LogState& s = LogState::get();
  if (++s.unsettled >= kSettleEvery) settle_written(s);
}

// Writes out all that is buffered on the calling thread, a bounded number of turns in case a
// writer never finishes filling its slot.
void drain_here() {
  OutputScope scope;
  if (scope.nested()) return;
  for (int turns = 0; turns < 50000000 && output_from_oldest_buffer(); ++turns) {
  }
}

void write_direct(const LogRecord& record) {
  LogState& s = LogState::get();
  std::lock_guard<std::recursive_mutex> lock(s.output_mutex);
  drain_here();
  OutputScope scope;
  output_to_file(record);
  flush_log_file("insert");
}

// Runs at process end after everything constructed before the log thread: the logging is ended
// the orderly way, or the process ends without further destructors when no guard allows a join.
struct ProcessEnd {
  ~ProcessEnd() {
    xLog("xlog", LOG_INFO, "dovod::LogBuffer::Globals::~Globals", "%s", "");
    LogBuffer::shutdown();
  }
};

// The log thread sleeps on a wake signal: a writer that finds it asleep wakes it with a release,
// and a release that comes before the thread is really asleep is kept, not lost. Releases left
// over from an earlier sleep are dropped before the next.
void forget_old_wakeups(LogState& s) {
  while (s.wake.try_acquire()) {
  }
}

// After a busy spell the log thread waits a little for more before it sleeps, without saying so:
// the messages of steady logging (a few for each packet of an update) then gather and are written
// together, instead of each waking the thread, which costs its caller a system call and the
// processors a thread switch. Many messages waiting end the wait early.
void wait_for_batch(LogState& s) {
  forget_old_wakeups(s);
  s.reader_batching.store(true, std::memory_order_seq_cst);
  const auto until = std::chrono::steady_clock::now() + s.tuning.batch_wait;
  while (!s.shut_down.load() && !s.hurry.load() && s.pending.load() < kBatchHurry && s.wake.try_acquire_until(until)) {
  }
  s.reader_batching.store(false, std::memory_order_seq_cst);
  s.hurry.store(false);
}

// Sleeps until a writer or shutdown wakes the thread, or for `flush_wait` at most; true when woken
// or when there is work.
bool sleep_until_woken(LogState& s) {
  forget_old_wakeups(s);
  s.reader_sleeping.store(true, std::memory_order_seq_cst);
  bool woken = s.shut_down.load() || s.pending.load() != 0 || s.wake.try_acquire_for(s.tuning.flush_wait);
  s.reader_sleeping.store(false, std::memory_order_seq_cst);
  return woken || s.shut_down.load() || s.pending.load() != 0;
}

// Ends the log thread's batch wait, for a writer that cannot wait for it.
void hurry_reader(LogState& s) {
  if (!s.reader_batching.load(std::memory_order_seq_cst) || s.hurry.exchange(true)) return;
  s.wake.release();
}

// How many messages the log thread writes out between two looks at the room of a congested buffer.
constexpr std::uint32_t kCongestionLook = 256;

// A quarter of the current buffer is free.
bool has_room(LogState& s) {
  LogBuffer* current = s.current.load(std::memory_order_acquire);
  return !current || (current->used_slots() <= current->slot_count - current->slot_count / 4 &&
                      current->used_text() <= current->text_size - current->text_size / 4);
}

// Lets the callers go on, and wakes those waiting for room.
void end_congestion(LogState& s) {
  // Stored only on a change: every caller reads the flag's line.
  if (s.congested.load(std::memory_order_seq_cst)) s.congested.store(false, std::memory_order_seq_cst);
  if (s.room_waiters.load(std::memory_order_seq_cst) == 0) return;
  { std::lock_guard<std::mutex> lock(s.room_mutex); }
  s.room.notify_all();
}

void logthreadproc() {
  LogState& s = LogState::get();
  t_log_thread = true;
  platform::Process::set_lowest_thread_priority();
  bool busy = false;
  std::uint32_t since_looked = 0;
  for (std::uint32_t written = 0;; ++written) {
    if (s.shut_down.load() && s.pending.load() == 0) break;
    if (written % 4096 == 0) calibrate_wall_clock();
    if (output_from_oldest_buffer()) {
      busy = true;
      if (s.congested.load(std::memory_order_relaxed) && ++since_looked >= kCongestionLook) {
        since_looked = 0;
        if (has_room(s)) end_congestion(s);
      }
      continue;
    }
    since_looked = 0;
    end_congestion(s);
    if (busy) {
      busy = false;
      wait_for_batch(s);
      continue;
    }
    if (!sleep_until_woken(s)) {
      flush_log_file("logthreadproc");
      if (!s.first_flush_done) {
        s.first_flush_done = true;
        xLog("xlog", LOG_INFO, "dovod::LogBuffer::logthreadproc", "First flush");
      }
    }
  }
  xLog("xlog", LOG_INFO, "dovod::LogBuffer::logthreadproc", "log thread exiting");
  s.reader_alive.store(false, std::memory_order_seq_cst);
  end_congestion(s);
}

LogBuffer* install_first_buffer() {
  LogState& s = LogState::get();
  LogBuffer* fresh = nullptr;
  try {
    fresh = new LogBuffer(s.tuning.first_slots, s.tuning.first_text);
  } catch (const std::bad_alloc&) {
    return s.current.load();
  }
  fresh->make_resident();
  LogBuffer* expected = nullptr;
  if (!s.current.compare_exchange_strong(expected, fresh)) {
    delete fresh;
    return expected;
  }
  if (s.tuning.start_thread) {
    static ProcessEnd process_end;
    try {
      std::lock_guard<std::mutex> lock(s.mutex);
      s.reader_alive.store(true);
      s.thread = std::thread(logthreadproc);
    } catch (const std::system_error&) {
      // Without a thread the messages wait in the buffer until shutdown writes them directly.
      s.reader_alive.store(false);
    }
    Vs2003SingletonThreadCleanup::register_cleanup(&LogBuffer::shutdown);
  }
  return fresh;
}

void grow_if_needed(LogBuffer* current) {
  LogState& s = LogState::get();
  std::uint32_t used_slots = current->used_slots();
  std::uint32_t used_text = current->used_text();
  bool slots_hit = used_slots >= current->slot_count - current->slot_threshold;
  bool text_hit = used_text >= current->text_size - current->text_threshold;
  if (!slots_hit && !text_hit) return;
  // Up to the caps; a buffer whose full measure is capped already stays, and callers wait for room.
  std::uint64_t slots = std::min<std::uint64_t>(std::uint64_t{current->slot_count} * (slots_hit ? 3 : 2),
                                                std::max(s.tuning.max_slots, current->slot_count));
  std::uint64_t text = std::min<std::uint64_t>(std::uint64_t{current->text_size} * (text_hit ? 3 : 2),
                                               std::max(s.tuning.max_text, current->text_size));
  if ((slots_hit && slots == current->slot_count) || (text_hit && text == current->text_size)) return;
  // Old buffers still being written out count too.
  if (LogBuffer::live_bytes() + LogBuffer::bytes_for(slots, text) > s.tuning.max_bytes) return;
  report_overruns();
  LogBuffer* fresh = nullptr;
  try {
    fresh = new LogBuffer(static_cast<std::uint32_t>(slots), static_cast<std::uint32_t>(text));
  } catch (const std::bad_alloc&) {
  }
  if (fresh) fresh->make_resident();
  LogBuffer* expected = current;
  if (!fresh || !s.current.compare_exchange_strong(expected, fresh)) {
    delete fresh;
    xLog("xlog", LOG_ERROR, "dovod::LogBuffer::output_from_oldest_buffer", "xLog logbuffer update failed");
    return;
  }
  current->close();
  s.old_buffers.push_back(std::unique_ptr<LogBuffer>(current));
  xLog("xlog", LOG_INFO, "dovod::LogBuffer::output_from_oldest_buffer",
       "xLog enlarged buffer from %u/%u to %u/%u, currently using %u/%u", current->slot_count,
       current->text_size, fresh->slot_count, fresh->text_size, used_slots, used_text);
}

// Puts into the buffer current at that moment; one replaced meanwhile is closed, and then the
// one that replaced it is current.
bool put_current(LogState& s, const LogRecord& record) {
  for (;;) {
    LogBuffer* buffer = s.current.load(std::memory_order_seq_cst);
    LogBuffer::Claim claim;
    if (buffer->claim(record, claim)) {
      buffer->fill(claim, record);
      return true;
    }
    if (!buffer->closed()) return false;
  }
}

enum class Room { kStored, kShutDown, kNone };

// The buffer is full (and at its cap, or the log thread has not grown it yet): the caller waits
// until the log thread has made room. It gives up only when no log thread runs, or when the log
// thread has written out nothing for the whole `full_wait`; a thread that is writing out itself
// would wait for itself.
Room wait_for_room(LogState& s, const LogRecord& record) {
  if (t_in_output || !s.reader_alive.load(std::memory_order_seq_cst)) return Room::kNone;
  s.room_waiters.fetch_add(1, std::memory_order_seq_cst);
  s.congested.store(true, std::memory_order_seq_cst);
  s.hurry.store(true, std::memory_order_seq_cst);
  s.wake.release();
  Room result = Room::kNone;
  {
    std::unique_lock<std::mutex> lock(s.room_mutex);
    std::uint64_t seen = s.written.load(std::memory_order_seq_cst);
    auto give_up_at = std::chrono::steady_clock::now() + s.tuning.full_wait;
    for (;;) {
      if (!s.congested.load(std::memory_order_seq_cst)) {
        if (put_current(s, record)) {
          result = Room::kStored;
          break;
        }
        s.congested.store(true, std::memory_order_seq_cst);
      }
      if (s.shut_down.load(std::memory_order_seq_cst)) {
        result = Room::kShutDown;
        break;
      }
      if (!s.reader_alive.load(std::memory_order_seq_cst)) {
        s.congested.store(false, std::memory_order_seq_cst);
        break;
      }
      auto now = std::chrono::steady_clock::now();
      if (std::uint64_t written = s.written.load(std::memory_order_seq_cst); written != seen) {
        seen = written;
        give_up_at = now + s.tuning.full_wait;
      } else if (now >= give_up_at) {
        break;
      }
      s.room.wait_until(lock, std::min(give_up_at, now + kRoomLook));
    }
  }
  s.room_waiters.fetch_sub(1, std::memory_order_seq_cst);
  return result;
}

}  // namespace

bool insert(const LogRecord& record) {
  LogState& s = LogState::get();
  if (s.shut_down.load(std::memory_order_acquire)) {
    write_direct(record);
    return true;
  }
  const std::uint32_t waiting = s.pending.fetch_add(1, std::memory_order_seq_cst) + 1;
  LogBuffer* buffer = s.current.load(std::memory_order_seq_cst);
  if (!buffer) buffer = install_first_buffer();
  // While the buffer is congested a caller waits at once, except the threads that write out.
  const bool wait_first = buffer && s.congested.load(std::memory_order_relaxed) && !t_log_thread && !t_in_output;
  bool stored = buffer && !wait_first && put_current(s, record);
  if (!stored && buffer && t_log_thread) {
    // The log thread's own line while the buffer is full: it cannot wait for itself, and being
    // the writer it may write the line at once, a little ahead of its turn.
    s.pending.fetch_sub(1, std::memory_order_seq_cst);
    std::lock_guard<std::recursive_mutex> lock(s.output_mutex);
    OutputScope scope;
    output_to_file(record);
    return true;
  }
  if (!stored && buffer) {
    switch (wait_for_room(s, record)) {
      case Room::kStored:
        stored = true;
        break;
      case Room::kShutDown:
        s.pending.fetch_sub(1, std::memory_order_seq_cst);
        write_direct(record);
        return true;
      case Room::kNone:
        break;
    }
  }
  if (!stored) {
    s.pending.fetch_sub(1, std::memory_order_seq_cst);
    s.overruns.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  if (s.overruns.load(std::memory_order_relaxed) != 0) report_overruns();
  // The reader sleeps only after announcing it and looking at the pending count once more, so
  // either it sees this message or this caller sees it asleep; one of the callers that see it
  // asleep wakes it.
  if (s.reader_sleeping.load(std::memory_order_seq_cst) && s.reader_sleeping.exchange(false)) {
    s.wake.release();
  } else if (waiting == kBatchHurry) {
    hurry_reader(s);
  }
  if (s.shut_down.load(std::memory_order_seq_cst)) {
    std::lock_guard<std::recursive_mutex> lock(s.output_mutex);
    drain_here();
    flush_log_file("insert");
  }
  return true;
}

bool output_from_oldest_buffer() {
  LogState& s = LogState::get();
  std::lock_guard<std::recursive_mutex> lock(s.output_mutex);
  OutputScope scope;
  if (LogBuffer* current = s.current.load(std::memory_order_acquire)) grow_if_needed(current);

  // Older buffers go first, in the order they were replaced: skipping straight to the current one
  // would let a thread's newer messages overtake its older ones. A replaced buffer is closed, so
  // once it has nothing more to write out it is done.
  while (!s.old_buffers.empty()) {
    LogBuffer& oldest = *s.old_buffers.front();
    if (oldest.output_one_message(write_out)) return true;
    xLog("xlog", LOG_INFO, "dovod::LogBuffer::output_from_oldest_buffer",
         "xLog deleting old log buffer containing %u/%u", oldest.used_slots(), oldest.used_text());
    oldest.release_memory();
    s.done_buffers.push_back(std::move(s.old_buffers.front()));
    s.old_buffers.pop_front();
  }
  LogBuffer* current = s.current.load(std::memory_order_acquire);
  if (current && current->output_one_message(write_out)) return true;
  settle_written(s);
  return false;
}

void report_overruns() {
  LogState& s = LogState::get();
  int lost = s.overruns.exchange(0);
  if (lost == 0) return;
  if (!xLog("xlog", LOG_ERROR, "dovod::LogBuffer::report_overruns",
            "xLog overrun detected by reader, lost %d messages around this time", lost))
    s.overruns.fetch_add(lost);
}

void flush_for_exit() {
  LogState& s = LogState::get();
  std::lock_guard<std::recursive_mutex> lock(s.output_mutex);
  drain_here();
  flush_log_file("about_to_join");
}

void stop_log_thread() {
  LogState& s = LogState::get();
  s.shut_down.store(true);
  { std::lock_guard<std::mutex> lock(s.mutex); }
  s.wake.release();
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    thread = std::move(s.thread);
  }
  if (thread.joinable()) thread.join();
}

void discard_buffers() {
  LogState& s = LogState::get();
  std::lock_guard<std::recursive_mutex> lock(s.output_mutex);
  s.old_buffers.clear();
  s.done_buffers.clear();
  delete s.current.exchange(nullptr);
  s.pending.store(0);
  s.unsettled = 0;
  s.overruns.store(0);
}

}  // namespace dovod::log

namespace dovod {

void LogBuffer::shutdown() {
  log::LogState& s = log::LogState::get();
  if (s.shut_down.exchange(true)) {
    xLog("xlog", LOG_INFO, log::kShutdown, "already shut down");
    return;
  }
  xLog("xlog", LOG_INFO, log::kShutdown, "_shutdown set to true");
  { std::lock_guard<std::mutex> lock(s.mutex); }
  xLog("xlog", LOG_INFO, log::kShutdown, "notifying logging thread of shutdown");
  s.wake.release();
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    thread = std::move(s.thread);
  }
  if (thread.joinable()) {
    Vs2003SingletonThreadCleanup::about_to_join();
    xLog("xlog", LOG_INFO, log::kShutdown, "joining log thread");
    thread.join();
  }
  xLog("xlog", LOG_INFO, log::kShutdown, "freeing tag info");
  s.tags.store(nullptr);
  xLog("xlog", LOG_INFO, log::kShutdown, "logging is now direct to file, all tags enabled");
}

}  // namespace dovod
