#include "core/RunLoopQueue.h"

#include <utility>

namespace dovod {
namespace {

// Drained blocks kept for reuse; after a burst the rest of its memory goes back.
constexpr std::size_t kSpareBlocks = 16;

}  // namespace

void RunLoopQueue::push(RunLoopCall call, const void* subscriber_key, const void* producer_key,
                        const std::string& description) {
  if (head_ + size_ == blocks_.size() * kBlockSize) {
    if (spares_.empty()) {
      blocks_.push_back(std::make_unique<Block>());
    } else {
      blocks_.push_back(std::move(spares_.back()));
      spares_.pop_back();
    }
  }
  RunLoopEntry& entry = at(size_);
  entry.call = std::move(call);
  entry.subscriber_key = subscriber_key;
  entry.producer_key = producer_key;
  entry.description.assign(description);
  ++size_;
}

bool RunLoopQueue::pop(RunLoopCall& call) {
  if (size_ == 0) return false;
  RunLoopEntry& entry = at(0);
  call = std::move(entry.call);
  entry.call = nullptr;
  ++head_;
  --size_;
  retire_unused_blocks();
  return true;
}

void RunLoopQueue::retire_unused_blocks() {
  // An empty queue starts again at the front of the block it has, the one a steady stream reuses.
  if (size_ == 0) head_ = 0;
  while (head_ >= kBlockSize) {
    retire(std::move(blocks_.front()));
    blocks_.pop_front();
    head_ -= kBlockSize;
  }
  while (blocks_.size() > 1 && (blocks_.size() - 1) * kBlockSize >= head_ + size_) {
    retire(std::move(blocks_.back()));
    blocks_.pop_back();
  }
}

void RunLoopQueue::retire(std::unique_ptr<Block> block) {
  if (spares_.size() < kSpareBlocks) spares_.push_back(std::move(block));
}

}  // namespace dovod
