#include "core/RunLoopQueue.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dovod::testing {
namespace {

// Queues calls that record their number, so that the order of delivery can be read back.
class NumberedQueue {
 public:
  void push(int n, const void* key = nullptr, const std::string& description = "n") {
    queue.push([this, n] { delivered.push_back(n); }, key, key, description);
  }
  // Pops up to `count` entries and runs them; the number popped.
  int pop(int count) {
    int popped = 0;
    RunLoopCall call;
    while (popped < count && queue.pop(call)) {
      call();
      ++popped;
    }
    return popped;
  }
  RunLoopQueue queue;
  std::vector<int> delivered;
};

std::vector<int> range(int from, int to) {
  std::vector<int> numbers;
  for (int n = from; n < to; ++n) numbers.push_back(n);
  return numbers;
}

// Pushes and pops interleaved so that the oldest entry sits at every offset of its block, and bursts
// that span many blocks and are drained until the spare blocks run out.
TEST(RunLoopQueue, DeliversInOrderAcrossBlocksBurstsAndReuse) {
  NumberedQueue q;
  int next = 0;
  for (const auto& [pushes, pops] : std::vector<std::pair<int, int>>{
           {1, 1}, {40, 30}, {100, 10}, {3000, 3100}, {65, 0}, {0, 65}, {5, 5}, {2000, 1999}, {0, 1}}) {
    for (int i = 0; i < pushes; ++i) q.push(next++);
    q.pop(pops);
  }
  EXPECT_TRUE(q.queue.empty());
  EXPECT_EQ(q.delivered, range(0, next));
  RunLoopCall call;
  EXPECT_FALSE(q.queue.pop(call));
}

TEST(RunLoopQueue, RemovingKeepsTheOthersInOrderAndReleasesWhatTheRemovedCallsHeld) {
  NumberedQueue q;
  const int a = 0, b = 0;
  for (int n = 0; n < 50; ++n) q.push(n);
  q.pop(45);  // the rest starts near the end of a block
  auto held = std::make_shared<int>(7);
  for (int n = 50; n < 200; ++n) {
    if (n % 3 == 0) {
      q.queue.push([held] {}, &a, &a, "held");
    } else {
      q.push(n, n % 3 == 1 ? &a : &b, "n");
    }
  }
  ASSERT_EQ(held.use_count(), 1 + 50);

  std::vector<std::string> seen;
  q.queue.remove_if([&](const RunLoopEntry& entry) {
    seen.push_back(entry.description);
    return entry.description == "held" || entry.subscriber_key == &b;
  });
  EXPECT_EQ(seen.size(), 155u) << "each entry is offered once";
  EXPECT_EQ(held.use_count(), 1) << "the removed calls' captures are gone with them";

  q.pop(q.queue.size());
  std::vector<int> expected = range(0, 50);
  for (int n = 50; n < 200; ++n) {
    if (n % 3 == 1) expected.push_back(n);
  }
  EXPECT_EQ(q.delivered, expected);

  q.queue.clear();
  q.push(1000);
  q.pop(1);
  EXPECT_EQ(q.delivered.back(), 1000) << "usable again after being emptied";
}

TEST(RunLoopQueue, AReusedEntryCarriesItsOwnDescription) {
  RunLoopQueue queue;
  const std::string long_one(200, 'x');
  queue.push([] {}, nullptr, nullptr, long_one);
  RunLoopCall call;
  ASSERT_TRUE(queue.pop(call));
  queue.push([] {}, nullptr, nullptr, "Short::Event::onEvent");
  queue.push([] {}, nullptr, nullptr, "");
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[0].description, "Short::Event::onEvent");
  EXPECT_EQ(queue[1].description, "");
}

}  // namespace
}  // namespace dovod::testing
