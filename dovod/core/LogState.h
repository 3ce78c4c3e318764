#pragma once
// The process-wide state of the log: its settings, the process identity, the file, the buffers
// and the log thread. It is never destroyed, so that static destructors can still log; the
// process-end work runs from a separate object (see LogThread.cpp).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/LogBuffer.h"
#include "core/LogSettings.h"
#include "core/WakeSignal.h"
#include "core/LogTagFilter.h"

namespace dovod::log {

// What the console and debugger received, when a test asked to see it instead.
struct Capture {
  std::mutex mutex;
  std::vector<std::string> console;
  std::vector<std::string> debugger;
};

// Choices that tests change; the defaults are those of the product.
struct Tuning {
  std::string settings_key;           // empty: the executable's key
  bool temp_folder_given = false;     // use `temp_folder` instead of the user's
  std::string temp_folder;            // with trailing separator; empty: none
  std::chrono::milliseconds flush_wait{10000};
  // How long the log thread waits for more after a busy spell before it sleeps (see LogThread.cpp).
  std::chrono::milliseconds batch_wait{20};
  std::uint32_t first_slots = LogBuffer::kFirstSlots;
  std::uint32_t first_text = LogBuffer::kFirstText;
  // The largest buffer: a caller that finds it full waits for the log thread to make room, so a
  // storm of messages costs the callers time instead of the process hundreds of megabytes.
  std::uint32_t max_slots = LogBuffer::kMaxSlots;
  std::uint32_t max_text = LogBuffer::kMaxText;
  std::uint64_t max_bytes = LogBuffer::kMaxBytes;  // all buffers alive at once
  // How long a caller waits for room while the log thread writes out nothing at all; only then is
  // the writer taken for stuck and the message for lost.
  std::chrono::milliseconds full_wait{2000};
  bool start_thread = true;
  Capture* capture = nullptr;
};

struct LogState {
  static LogState& get();

  Tuning tuning;

  // 0 not initialised, 1 being initialised by `init_thread`, 2 ready. Settings below are written
  // only while it is 1 and read only once it is 2 (or by the initialising thread).
  std::atomic<int> init_state{0};
  std::atomic<std::uint32_t> init_thread{0};
  LogSettings settings;
  std::string executable;
  std::string process_name;
  std::uint32_t process_id = 0;
  std::atomic<const TagFilter*> tags{nullptr};
  std::vector<std::unique_ptr<TagFilter>> tag_filters;  // kept until reset; readers may hold one

  // The file and the right to drain buffers: the log thread while running, any thread once shut
  // down. Recursive, because writing may log an error about writing.
  std::recursive_mutex output_mutex;
  std::FILE* file = nullptr;
  std::string file_path;

  // LogBuffer::Globals.
  alignas(64) std::atomic<std::uint32_t> pending{0};
  std::thread thread;
  std::mutex mutex;  // over `thread`
  WakeSignal wake;  // the log thread's sleep; see LogThread.cpp
  std::atomic<bool> reader_sleeping{false};
  std::atomic<bool> reader_batching{false};
  std::atomic<bool> hurry{false};  // a writer found the buffer full: the batch wait ends now
  alignas(64) std::atomic<int> overruns{0};
  std::atomic<LogBuffer*> current{nullptr};
  // Set when a caller found the buffer full, until the log thread has freed a quarter of it: every
  // caller waits meanwhile, so that each wait is followed by a long run without one.
  std::atomic<bool> congested{false};
  // Replaced buffers still being written out, oldest first, and those done, of which only the
  // object stays (see LogBuffer::close); under output_mutex.
  alignas(64) std::deque<std::unique_ptr<LogBuffer>> old_buffers;
  std::vector<std::unique_ptr<LogBuffer>> done_buffers;
  std::atomic<bool> shut_down{false};
  bool first_flush_done = false;

  // The log thread runs and can make room; callers that found the buffer full wait on `room`.
  alignas(64) std::atomic<bool> reader_alive{false};
  std::atomic<std::uint32_t> room_waiters{0};
  std::mutex room_mutex;
  std::condition_variable room;
  alignas(64) std::atomic<std::uint64_t> written{0};  // messages taken out of the buffers so far
  std::uint32_t unsettled = 0;  // written out, not yet in `pending` and `written`; under output_mutex
};

// Console and debugger output of one built line, per the output bits.
void write_console_line(const char* line);

}  // namespace dovod::log
