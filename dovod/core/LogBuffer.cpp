#include "core/LogBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/Memory.h"

namespace dovod {
namespace {

// Keeps the text ring from filling completely, so that equal offsets always mean "empty".
constexpr std::int64_t kTextMargin = 100;
constexpr std::uint32_t kMinText = 256;

// How many messages the reader takes at most before the writers see their room.
constexpr std::uint32_t kPublishEvery = 64;

// A stride no larger than any page size.
constexpr std::size_t kPageStride = 4096;

std::atomic<std::uint64_t> g_live_bytes{0};
std::atomic<std::uint64_t> g_peak_bytes{0};

// Bounds that keep one record well inside any ring; longer names are cut.
constexpr std::size_t kMaxTag = 255;
constexpr std::size_t kMaxFunction = 511;
constexpr std::size_t kMaxMessage = 1023;

std::string_view cut(std::string_view text, std::size_t max) { return text.substr(0, max); }

std::uint32_t wrap(std::uint32_t value, std::uint32_t size) { return value >= size ? value - size : value; }

std::atomic_ref<std::uint32_t> flag(std::uint32_t& filled) { return std::atomic_ref<std::uint32_t>(filled); }

// Zeroed memory straight from the system for large sizes, so untouched pages cost nothing.
// Throws std::bad_alloc like new.
void* allocate_zeroed(std::size_t size, std::size_t alignment) {
  // The slot array asks for cache-line alignment and gets it by over-allocating.
  std::size_t extra = alignment > 1 ? alignment : 0;
  void* raw = std::calloc(1, size + extra + sizeof(void*));
  if (!raw) throw std::bad_alloc();
  std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
  if (extra) start = (start + alignment - 1) & ~(std::uintptr_t{alignment} - 1);
  reinterpret_cast<void**>(start)[-1] = raw;
  return reinterpret_cast<void*>(start);
}

void free_zeroed(void* p) {
  if (p) std::free(static_cast<void**>(p)[-1]);
}

// The system's bulk prefault makes the pages present cheaply; a write of the zero already there,
// page by page from user code, then makes them cheap for the writers too (on some virtual machines
// the first user write to a page still traps after the kernel has made it present), and faults
// them in where the system has no prefault. Allowed only while no other thread sees the memory.
void make_resident_range(void* start, std::size_t size) {
  platform::Memory::prefault(start, size);
  volatile char* bytes = static_cast<char*>(start);
  for (std::size_t i = 0; i < size; i += kPageStride) bytes[i] = 0;
  if (size) bytes[size - 1] = 0;
}

void count_allocation(std::uint64_t bytes) {
  std::uint64_t live = g_live_bytes.fetch_add(bytes) + bytes;
  std::uint64_t peak = g_peak_bytes.load();
  while (peak < live && !g_peak_bytes.compare_exchange_weak(peak, live)) {
  }
}

}  // namespace

LogBuffer::LogBuffer(std::uint32_t slots, std::uint32_t text)
    : slot_count(slots < 4 ? 4 : slots),
      slot_threshold((slot_count / 3) * 2),
      text_size(text < kMinText ? kMinText : text),
      text_threshold((text_size / 3) * 2),
      slots_(static_cast<Slot*>(allocate_zeroed(std::size_t{slot_count} * sizeof(Slot), alignof(Slot)))),
      text_(static_cast<char*>(allocate_zeroed(text_size, 1))) {
  count_allocation(bytes_for(slot_count, text_size));
}

LogBuffer::~LogBuffer() { release_memory(); }

void LogBuffer::release_memory() {
  if (!slots_) return;
  slots_.reset();
  text_.reset();
  g_live_bytes.fetch_sub(bytes_for(slot_count, text_size));
}

void LogBuffer::close() { write_.fetch_or(kClosed, std::memory_order_seq_cst); }

bool LogBuffer::closed() const { return (write_.load(std::memory_order_seq_cst) & kClosed) != 0; }

std::uint64_t LogBuffer::bytes_for(std::uint64_t slots, std::uint64_t text) { return slots * sizeof(Slot) + text; }
std::uint64_t LogBuffer::live_bytes() { return g_live_bytes.load(); }
std::uint64_t LogBuffer::peak_bytes() { return g_peak_bytes.load(); }
void LogBuffer::reset_peak_bytes() { g_peak_bytes.store(g_live_bytes.load()); }

void LogBuffer::FreeMemory::operator()(void* p) const { free_zeroed(p); }

namespace {

struct Parts {
  std::string_view tag, function, message;
  std::uint32_t length;  // of the text record
};

Parts parts_of(const log::LogRecord& record) {
  Parts p{cut(record.tag, kMaxTag), cut(record.function, kMaxFunction), cut(record.message, kMaxMessage), 0};
  p.length = static_cast<std::uint32_t>(p.tag.size() + p.function.size() + p.message.size() + 5);
  return p;
}

}  // namespace

bool LogBuffer::claim(const log::LogRecord& record, Claim& claim) {
  const std::uint32_t d = parts_of(record).length;
  // Sums below stay under twice the ring, so one subtraction wraps them (cheaper than a division).
  std::uint64_t w = write_.load(std::memory_order_acquire);
  std::uint32_t skip = 0;
  std::uint64_t next = 0;
  for (;;) {
    if (w & kClosed) return false;
    std::uint64_t r = read_.load(std::memory_order_acquire);
    std::uint32_t w_offset = offset_of(w);
    skip = text_size - w_offset < d ? text_size - w_offset : 0;
    std::uint32_t used_text = wrap(w_offset + text_size - offset_of(r), text_size);
    std::uint32_t used_slots = wrap(index_of(w) + slot_count - index_of(r), slot_count);
    if (static_cast<std::int64_t>(used_text) >=
            static_cast<std::int64_t>(text_size) - skip - d - kTextMargin ||
        used_slots >= slot_count - 2)
      return false;
    next = position(wrap(index_of(w) + 1, slot_count), wrap(w_offset + skip + d, text_size));
    if (write_.compare_exchange_weak(w, next, std::memory_order_seq_cst, std::memory_order_acquire)) break;
  }
  // The next message goes right behind this one; asking for its lines now hides their fetch.
  __builtin_prefetch(&slots_[index_of(next)], 1);
  __builtin_prefetch(text_.get() + offset_of(next), 1);
  if (offset_of(next) + 64 < text_size) __builtin_prefetch(text_.get() + offset_of(next) + 64, 1);
  claim.at = w;
  claim.skip = skip;
  return true;
}

void LogBuffer::fill(const Claim& claim, const log::LogRecord& record) {
  const Parts parts = parts_of(record);
  Slot& slot = slots_[index_of(claim.at)];
  slot.skip = claim.skip;
  slot.monotonic_us = record.monotonic_us;
  slot.wall_us = record.wall_us;
  slot.thread_id = record.thread_id;
  slot.level = record.level;
  slot.length = parts.length;
  char* p = text_.get() + (claim.skip ? 0 : offset_of(claim.at));
  *p++ = '-';
  std::memcpy(p, parts.tag.data(), parts.tag.size());
  p += parts.tag.size();
  *p++ = '-';
  *p++ = '\0';
  std::memcpy(p, parts.function.data(), parts.function.size());
  p += parts.function.size();
  *p++ = '\0';
  std::memcpy(p, parts.message.data(), parts.message.size());
  p[parts.message.size()] = '\0';
  flag(slot.filled).store(1, std::memory_order_release);
}

bool LogBuffer::take_oldest(log::LogRecord& record, std::uint64_t& next) {
  const std::uint64_t r = taken_;
  Slot& slot = slots_[index_of(r)];
  // Only the reader clears the flag, and a writer sets it only in a slot the reader has passed:
  // a load and a store do, and an unfilled slot's line is left alone for its writer.
  if (flag(slot.filled).load(std::memory_order_acquire) == 0) return false;
  flag(slot.filled).store(0, std::memory_order_relaxed);
  const char* text = text_.get() + (slot.skip ? 0 : offset_of(r));
  // The record is "-tag-\0function\0message\0", written by fill() from strings without zeros.
  std::string_view tag_column(text);
  std::string_view function(text + tag_column.size() + 1);
  std::string_view message(function.data() + function.size() + 1);
  record.monotonic_us = slot.monotonic_us;
  record.wall_us = slot.wall_us;
  record.thread_id = slot.thread_id;
  record.level = slot.level;
  record.tag = tag_column.substr(1, tag_column.size() - 2);
  record.function = function;
  record.message = message;
  next = position((index_of(r) + 1) % slot_count, (offset_of(r) + slot.skip + slot.length) % text_size);
  return true;
}

void LogBuffer::release_oldest(std::uint64_t next) {
  taken_ = next;
  // In steps of a sixteenth of the ring at most, so that writers waiting for room see it soon.
  std::uint64_t r = read_.load(std::memory_order_relaxed);
  if (++unpublished_ >= std::min<std::uint32_t>(kPublishEvery, slot_count / 16 + 1) ||
      (offset_of(next) + text_size - offset_of(r)) % text_size >= text_size / 16)
    publish_read();
}

void LogBuffer::publish_read() {
  unpublished_ = 0;
  read_.store(taken_, std::memory_order_release);
}

void LogBuffer::make_resident() {
  make_resident_range(slots_.get(), std::size_t{slot_count} * sizeof(Slot));
  make_resident_range(text_.get(), text_size);
}

std::uint32_t LogBuffer::used_slots() const {
  std::uint64_t r = read_.load(std::memory_order_acquire);
  std::uint64_t w = write_.load(std::memory_order_acquire);
  return (index_of(w) + slot_count - index_of(r)) % slot_count;
}

std::uint32_t LogBuffer::used_text() const {
  std::uint64_t r = read_.load(std::memory_order_acquire);
  std::uint64_t w = write_.load(std::memory_order_acquire);
  return (offset_of(w) + text_size - offset_of(r)) % text_size;
}

}  // namespace dovod
