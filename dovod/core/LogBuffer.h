#pragma once
// The lock-free buffer between the threads that log and the one thread that writes the log file.
// Writers claim a slot and text space with one 64-bit compare-and-exchange of the write position
// and hand the filled slot over with a per-slot flag; only one reader at a time drains it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

namespace dovod::log {

// One message as it is handed to the buffer and, later, to the file.
struct LogRecord {
  std::uint64_t monotonic_us = 0;
  std::uint64_t wall_us = 0;
  std::uint32_t thread_id = 0;
  unsigned level = 0;
  std::string_view tag;
  std::string_view function;
  std::string_view message;
};

}  // namespace dovod::log

namespace dovod {

class LogBuffer {
 public:
  // The sizes of the first buffer.
  static constexpr std::uint32_t kFirstSlots = 30000;
  static constexpr std::uint32_t kFirstText = 3000000;
  // The largest sizes growth reaches (the first ones × 9), about 45 MB together.
  static constexpr std::uint32_t kMaxSlots = kFirstSlots * 9;
  static constexpr std::uint32_t kMaxText = kFirstText * 9;
  // All buffers alive at once, the current one and the old ones still being written out.
  static constexpr std::uint64_t kMaxBytes = 100000000;

  LogBuffer(std::uint32_t slot_count, std::uint32_t text_size);
  ~LogBuffer();
  LogBuffer(const LogBuffer&) = delete;
  LogBuffer& operator=(const LogBuffer&) = delete;

  // Room claimed for one message, to be filled by its writer.
  struct Claim {
    std::uint64_t at = 0;  // the write position claimed
    std::uint32_t skip = 0;
  };

  // Claims room for the message; false when the buffer has none or is closed. Any thread, no lock.
  // Once claimed, the room must be filled: the reader waits for it.
  bool claim(const log::LogRecord& record, Claim& claim);
  // Copies the message into its claimed room and hands it to the reader.
  void fill(const Claim& claim, const log::LogRecord& record);

  // Hands the oldest message to `sink` and frees its space. False when the buffer is empty; true
  // also when the oldest slot is claimed but not yet filled (nothing is written then). One caller
  // at a time.
  template <typename Sink>
  bool output_one_message(Sink&& sink);

  // After the buffer has been replaced: no claim succeeds any more, so once the claims made are
  // written out the buffer is done. A writer that still holds it finds it closed and takes the new
  // one; it only reads the positions, so the arrays may go (`release_memory`), never the object.
  void close();
  bool closed() const;
  void release_memory();

  // Makes the whole buffer resident before it is handed to writers, so that the callers of xLog
  // never take the page faults of fresh memory. Only before the buffer is published.
  void make_resident();

  std::uint32_t used_slots() const;
  std::uint32_t used_text() const;

  // Memory of one buffer of these sizes, and of all buffers alive in the process: now and at most
  // since the last reset of the mark.
  static std::uint64_t bytes_for(std::uint64_t slot_count, std::uint64_t text_size);
  static std::uint64_t live_bytes();
  static std::uint64_t peak_bytes();
  static void reset_peak_bytes();

  const std::uint32_t slot_count;
  const std::uint32_t slot_threshold;
  const std::uint32_t text_size;
  const std::uint32_t text_threshold;

  // Ends buffered logging: the log thread writes out what is pending and stops, and from then on
  // every file message is written by its caller. A clean-up routine; runs once.
  static void shutdown();

 private:
  // Plain data, so that a new buffer is zeroed memory fresh from the system. `filled` is the
  // inverse of a consumed flag (1 = holds an unwritten message), so zero means free.
  struct alignas(64) Slot {
    std::uint32_t skip;
    std::uint32_t thread_id;
    std::uint64_t monotonic_us;
    std::uint64_t wall_us;
    std::uint32_t level;
    std::uint32_t length;
    std::uint32_t filled;
  };
  struct FreeMemory {
    void operator()(void* p) const;
  };

  // The top bit of the write position marks a closed buffer; offsets stay far below it.
  static constexpr std::uint64_t kClosed = std::uint64_t{1} << 63;
  static std::uint32_t index_of(std::uint64_t position) { return static_cast<std::uint32_t>(position); }
  static std::uint32_t offset_of(std::uint64_t position) {
    return static_cast<std::uint32_t>((position & ~kClosed) >> 32);
  }
  static std::uint64_t position(std::uint32_t index, std::uint32_t offset) {
    return (static_cast<std::uint64_t>(offset) << 32) | index;
  }
  bool take_oldest(log::LogRecord& record, std::uint64_t& next);
  void release_oldest(std::uint64_t next);
  void publish_read();

  std::unique_ptr<Slot[], FreeMemory> slots_;
  std::unique_ptr<char[], FreeMemory> text_;
  // The reader's own position runs ahead of the one the writers see, which it publishes in steps:
  // each store makes every writer fetch the line again, and a few messages' room matters little.
  alignas(64) std::uint64_t taken_ = 0;
  std::uint32_t unpublished_ = 0;
  // Apart, so that the reader's moves do not slow down the writers' claims.
  alignas(64) std::atomic<std::uint64_t> read_{0};
  alignas(64) std::atomic<std::uint64_t> write_{0};
};

template <typename Sink>
bool LogBuffer::output_one_message(Sink&& sink) {
  log::LogRecord record;
  std::uint64_t next = 0;
  if (!take_oldest(record, next)) {
    // Nothing filled to take: the buffer is empty, or its oldest slot is still being filled. Only
    // now does the reader look at the writers' position, which they change all the time.
    publish_read();
    return taken_ != (write_.load(std::memory_order_acquire) & ~kClosed);
  }
  sink(record);
  release_oldest(next);
  return true;
}

}  // namespace dovod
