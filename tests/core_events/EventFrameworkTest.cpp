/*
 * These tests cover how event sinks subscribe to producers and how events reach them through the
 * CDovod singleton. A Direct subscription runs the handler inside Fire. A RunLoop subscription
 * queues the call, and a host drains that queue through call_event_from_runloop. The tests check
 * how often each event is delivered, its order, removal from the queue, lifetimes of sinks,
 * producers and the manager, and the recorded errors.
 */
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "EventFixtures.h"
#include "RunLoopHost.h"
#include "dovod/CDovod.h"

namespace dovod::testing {
namespace {

class EventFramework : public ::testing::Test {
 protected:
  // Resetting on both sides keeps subscriptions, queued events and the manager from passing
  // between tests.
  void SetUp() override { CDovod::instance().reset_for_testing(); }
  void TearDown() override { CDovod::instance().reset_for_testing(); }

  // A fresh producer for each test, held by shared_ptr because subscribe takes one.
  std::shared_ptr<PingSource> source = std::make_shared<PingSource>();
};

TEST_F(EventFramework, SecondSubscriptionKeepsTheFirstModeAndDeliversOnce) {
  RunLoopHost host;
  ASSERT_TRUE(host.attach());
  PingSink sink;
  ASSERT_TRUE(sink.subscribe(source, RunLoop));
  // The repeat subscription reports success but changes nothing: the count stays 1, so Fire(7) is
  // queued under the first RunLoop mode rather than delivered directly.
  EXPECT_TRUE(sink.subscribe(source, Direct));
  EXPECT_EQ(source->subscriber_count(), 1u);

  source->Fire(7);
  EXPECT_TRUE(sink.got.empty()) << "RunLoop delivery must wait for the host";
  host.pump();
  EXPECT_EQ(sink.got, std::vector<int>{7});
}

TEST_F(EventFramework, UnknownDeliveryModeIsAcceptedAndDeliversNothing) {
  RunLoopHost host;
  ASSERT_TRUE(host.attach());
  PingSink sink;
  // The value 2 is neither Direct nor RunLoop: subscribe still returns true, yet no subscriber is
  // registered.
  EXPECT_TRUE(sink.subscribe(source, 2));
  EXPECT_EQ(source->subscriber_count(), 0u);
  source->Fire(1);
  host.pump();
  EXPECT_TRUE(sink.got.empty());
}

TEST_F(EventFramework, SubscribingToSomethingThatIsNotAProducerFailsWithCode43) {
  PingSink sink;
  clear_last_error();
  // Unrelated cannot be cast to a producer, so subscribe fails and records the error with
  // system_error 0.
  EXPECT_FALSE(sink.subscribe(std::make_shared<Unrelated>(), Direct));
  EXPECT_EQ(last_error().code, ErrorCode::SubscribeCastFailed);
  EXPECT_STREQ(last_error().message, "dynamic pointer cast in subscribe failed");
  EXPECT_EQ(last_error().system_error, 0u);
}

TEST_F(EventFramework, UnsubscribeDiscardsExactlyThatSubscriptionsQueuedEvents) {
  RunLoopHost host;
  ASSERT_TRUE(host.attach());
  auto other = std::make_shared<PingSource>();
  PingSink leaving, staying;
  ASSERT_TRUE(leaving.subscribe(source, RunLoop));
  ASSERT_TRUE(leaving.subscribe(other, RunLoop));
  ASSERT_TRUE(staying.subscribe(other, RunLoop));

  for (int n = 1; n <= 3; ++n) source->Fire(n);
  for (int n = 10; n <= 11; ++n) other->Fire(n);
  // Only the queued 1, 2 and 3 from source are dropped; leaving's entries from other, 10 and 11,
  // survive.
  leaving.unsubscribe(source);
  host.pump();

  EXPECT_EQ(leaving.got, (std::vector<int>{10, 11})) << "events from the other producer stay queued";
  EXPECT_EQ(staying.got, (std::vector<int>{10, 11}));
}

TEST_F(EventFramework, EventsQueuedBeforeTheHostListensAreDeliveredInOrderWhenItSubscribes) {
  // getimpl creates the manager first, so fires before the host attaches are queued; the test at
  // the end of the file omits this and loses them.
  ASSERT_TRUE(CDovod::instance().getimpl());
  PingSink sink;
  ASSERT_TRUE(sink.subscribe(source, RunLoop));
  for (int n = 1; n <= 5; ++n) source->Fire(n);

  RunLoopHost host;
  ASSERT_TRUE(host.attach());
  // Attaching posts one trigger per waiting event: 5 fires give 5 pending.
  EXPECT_EQ(host.pending(), 5) << "one trigger per waiting event, at subscription";
  host.pump();
  EXPECT_EQ(sink.got, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(EventFramework, CallingTheRunLoopWithAnEmptyQueueDoesNothing) {
  RunLoopHost host;
  ASSERT_TRUE(host.attach());
  // With an empty queue the call returns without posting a trigger.
  CDovod::instance().call_event_from_runloop();
  EXPECT_EQ(host.pending(), 0);

  PingSink sink;
  ASSERT_TRUE(sink.subscribe(source, RunLoop));
  source->Fire(3);
  // pump returns the number of calls it ran, here 1 for the one fire.
  EXPECT_EQ(host.pump(), 1);
  EXPECT_EQ(sink.got, std::vector<int>{3});
}

// Like a window timer with a fixed id: any number of triggers since the last call become one call.
class FoldingHost : public Subscriber<IDeviceManager::RunLoopEvent> {
 public:
  // Only counts; the queue is drained later by run, not inside the notification.
  void onRunLoopEvent() override { ++triggers; }
  int run() {
    int calls = 0;
    // exchange(0) folds every trigger so far into one call. Four fires still expect 4 calls, so
    // each call, delivering one event, must raise a fresh trigger while events remain.
    while (triggers.exchange(0) > 0) {
      CDovod::instance().call_event_from_runloop();
      ++calls;
    }
    return calls;
  }
  std::atomic<int> triggers{0};
};

TEST_F(EventFramework, AHostThatFoldsTriggersStillDrainsTheQueue) {
  FoldingHost host;
  // Direct, because a RunLoop subscription to the manager is refused (see the Mismatch test).
  ASSERT_TRUE(host.subscribe(std::shared_ptr<IDeviceManager>(CDovod::instance()), Direct));
  PingSink sink;
  ASSERT_TRUE(sink.subscribe(source, RunLoop));
  for (int n = 1; n <= 4; ++n) source->Fire(n);

  EXPECT_EQ(host.run(), 4);
  EXPECT_EQ(sink.got, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(EventFramework, RemovingWithTwoNullKeysEmptiesTheQueue) {
  RunLoopHost host;
  ASSERT_TRUE(host.attach());
  auto other = std::make_shared<PingSource>();
  PingSink a, b;
  ASSERT_TRUE(a.subscribe(source, RunLoop));
  ASSERT_TRUE(b.subscribe(other, RunLoop));
  source->Fire(1);
  other->Fire(2);

  // Two null keys match every entry, from both producers; the subscriptions are left in place.
  CDovod::instance().remove_runloop_events(nullptr, nullptr);
  host.pump();
  EXPECT_TRUE(a.got.empty());
  EXPECT_TRUE(b.got.empty());

  source->Fire(3);
  host.pump();
  EXPECT_EQ(a.got, std::vector<int>{3}) << "the subscriptions themselves remain";
}

TEST_F(EventFramework, ASubscriberDestroyedWithEventsQueuedLosesThemSafely) {
  RunLoopHost host;
  ASSERT_TRUE(host.attach());
  auto doomed = std::make_unique<PingSink>();
  PingSink survivor;
  ASSERT_TRUE(doomed->subscribe(source, RunLoop));
  ASSERT_TRUE(survivor.subscribe(source, RunLoop));
  source->Fire(1);
  source->Fire(2);

  // Destroying the sink drops its subscription (count 1) and its queued copies of 1 and 2, while
  // survivor still receives both.
  doomed.reset();
  EXPECT_EQ(source->subscriber_count(), 1u);
  host.pump();
  EXPECT_EQ(survivor.got, (std::vector<int>{1, 2}));
}

TEST_F(EventFramework, AProducerDestroyedFirstLeavesItsSubscribersUsable) {
  PingSink sink;
  {
    auto gone = std::make_shared<PingSource>();
    // gone dies at the end of this scope while sink is still subscribed to it.
    ASSERT_TRUE(sink.subscribe(gone, Direct));
  }
  ASSERT_TRUE(sink.subscribe(source, Direct));
  source->Fire(4);
  EXPECT_EQ(sink.got, std::vector<int>{4});
}

class SelfRemovingSink : public PingSink {
 public:
  explicit SelfRemovingSink(std::shared_ptr<PingSource> source) : source_(std::move(source)) {}
  void onPing(int n) override {
    PingSink::onPing(n);
    // Unsubscribing inside Fire: always still gets event 1 in the same Fire, and once gets nothing
    // more.
    unsubscribe(source_);
  }

 private:
  std::shared_ptr<PingSource> source_;
};

TEST_F(EventFramework, ADirectHandlerMayUnsubscribeItself) {
  SelfRemovingSink once(source);
  PingSink always;
  ASSERT_TRUE(once.subscribe(source, Direct));
  ASSERT_TRUE(always.subscribe(source, Direct));

  source->Fire(1);
  source->Fire(2);
  EXPECT_EQ(once.got, std::vector<int>{1});
  EXPECT_EQ(always.got, (std::vector<int>{1, 2}));
  EXPECT_EQ(source->subscriber_count(), 1u);
}

TEST_F(EventFramework, EventsProducedWithoutADeviceManagerAreDropped) {
  PingSink sink;
  ASSERT_TRUE(sink.subscribe(source, RunLoop));
  source->Fire(1);

  RunLoopHost host;
  ASSERT_TRUE(host.attach());
  EXPECT_EQ(host.pending(), 0);
  host.pump();
  EXPECT_TRUE(sink.got.empty());
}

TEST_F(EventFramework, TheTriggerCannotBeQueuedOnTheRunLoopItself) {
  RunLoopHost host;
  std::shared_ptr<IDeviceManager> manager = CDovod::instance();
  clear_last_error();
  // Queuing the manager's own trigger on the run loop is refused with Mismatch; Direct is
  // accepted.
  EXPECT_FALSE(host.subscribe(manager, RunLoop));
  EXPECT_EQ(last_error().code, ErrorCode::Mismatch);
  EXPECT_TRUE(host.subscribe(manager, Direct));
}

// Resets the library from inside its own delivery, as a host that tears down on an event would.
class ResettingSink : public PingSink {
 public:
  void onPing(int n) override {
    PingSink::onPing(n);
    // The reset runs while the manager is delivering; the weak_ptr shows whether it outlived the
    // reset call.
    CDovod::instance().reset();
    alive_after_reset = !manager.expired();
  }
  std::weak_ptr<DeviceManager> manager;
  bool alive_after_reset = false;
};

TEST_F(EventFramework, AResetFromInsideADeliveryKeepsTheManagerUntilTheDeliveryReturns) {
  RunLoopHost host;
  ASSERT_TRUE(host.attach());
  ResettingSink sink;
  sink.manager = CDovod::instance().getimpl();
  ASSERT_TRUE(sink.subscribe(source, RunLoop));
  source->Fire(1);

  host.pump();
  EXPECT_EQ(sink.got, std::vector<int>{1});
  EXPECT_TRUE(sink.alive_after_reset) << "the delivery still runs on it";
  EXPECT_TRUE(sink.manager.expired()) << "and it goes once the delivery is over";
  // getimpl after the reset creates a new manager.
  EXPECT_NE(CDovod::instance().getimpl(), nullptr) << "the next creating call makes a fresh one";
}

TEST_F(EventFramework, EventsFromManyThreadsAreEachDeliveredOnceInPerThreadOrder) {
  RunLoopHost host;
  ASSERT_TRUE(host.attach());
  PingSink sink;
  ASSERT_TRUE(sink.subscribe(source, RunLoop));
  constexpr int kThreads = 4;
  constexpr int kEach = 500;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([this, t] {
      // Values encode the thread: thread 2 sends 1000 to 1499, so n / kEach recovers 2.
      for (int i = 0; i < kEach; ++i) source->Fire(t * kEach + i);
    });
  }
  // Pumps while the workers still fire; the pump after join picks up anything queued late.
  EXPECT_TRUE(host.pump_until([&] { return sink.got.size() == kThreads * kEach; }));
  for (auto& w : workers) w.join();
  host.pump();

  ASSERT_EQ(sink.got.size(), static_cast<std::size_t>(kThreads * kEach));
  std::vector<int> last(kThreads, -1);
  for (int n : sink.got) {
    // For example, 1003 belongs to thread 2 and must exceed thread 2's previous value.
    EXPECT_GT(n, last[n / kEach]);
    last[n / kEach] = n;
  }
}

}  // namespace
}  // namespace dovod::testing
