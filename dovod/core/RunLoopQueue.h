#pragma once
// The run-loop queue's storage: entries in blocks that are reused once drained. A library thread
// fills it while the host thread empties it; a node-per-few-entries list would make the host free
// what the library thread allocated at every few events, and the allocator's lock that both then
// take costs more than the delivery itself. A reused entry also keeps its description's storage, so
// a steady stream of events allocates nothing here, and a burst grows the queue a block at a time
// without moving what is queued. Not thread-safe: the device manager holds its queue mutex around
// every call.

#include <array>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "dovod/RunLoop.h"

namespace dovod {

// One queued run-loop event; the two keys say which subscription it belongs to.
struct RunLoopEntry {
  RunLoopCall call;
  const void* subscriber_key = nullptr;
  const void* producer_key = nullptr;
  std::string description;
};

class RunLoopQueue {
 public:
  void push(RunLoopCall call, const void* subscriber_key, const void* producer_key, const std::string& description);
  // Moves the oldest entry's call into `call`; false when the queue is empty.
  bool pop(RunLoopCall& call);
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Oldest first.
  const RunLoopEntry& operator[](std::size_t i) const {
    return blocks_[(head_ + i) / kBlockSize]->entries[(head_ + i) % kBlockSize];
  }
  // Removes the entries `discard` accepts, keeping the others in order; `discard` sees each entry once.
  template <class Discard>
  void remove_if(Discard discard) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size_; ++i) {
      RunLoopEntry& entry = at(i);
      if (discard(static_cast<const RunLoopEntry&>(entry))) {
        entry.call = nullptr;
      } else {
        if (kept != i) std::swap(at(kept), entry);
        ++kept;
      }
    }
    size_ = kept;
    retire_unused_blocks();
  }
  void clear() {
    remove_if([](const RunLoopEntry&) { return true; });
  }

 private:
  static constexpr std::size_t kBlockSize = 64;
  struct Block {
    std::array<RunLoopEntry, kBlockSize> entries;
  };

  RunLoopEntry& at(std::size_t i) { return blocks_[(head_ + i) / kBlockSize]->entries[(head_ + i) % kBlockSize]; }
  // Blocks wholly before the first entry or after the last go back to the spares.
  void retire_unused_blocks();
  void retire(std::unique_ptr<Block> block);

  std::deque<std::unique_ptr<Block>> blocks_;
  std::vector<std::unique_ptr<Block>> spares_;
  std::size_t head_ = 0;  // index of the oldest entry in blocks_.front()
  std::size_t size_ = 0;
};

}  // namespace dovod
