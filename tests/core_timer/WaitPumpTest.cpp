/*
 * Tests the thread's own wait pump: pumped_sleep runs the callback of the latest WaitPump built on
 * the calling thread at most once per slice, a wait inside that callback does not pump again, and
 * the earlier pump runs again once the later one is destroyed. pump_due gives time_point::max on a
 * thread with no pump.
 */
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "core/ThreadPump.h"
#include "dovod/WaitPump.h"

namespace dovod::testing {
namespace {

using std::chrono::milliseconds;

TEST(WaitPump, APauseRunsTheThreadsOwnPumpNeverWithinItselfAndTheOldOneComesBack) {
  int outer = 0;
  int inner = 0;
  pumped_sleep(milliseconds(5));  // no pump: nothing to run
  {
    WaitPump first([&] { ++outer; }, milliseconds(2));
    {
      WaitPump second(
          [&] {
            ++inner;
            pumped_sleep(milliseconds(6));  // a wait inside the pump waits in one piece
          },
          milliseconds(2));
      pumped_sleep(milliseconds(20));
      EXPECT_GE(inner, 1);
      EXPECT_EQ(outer, 0) << "only the latest pump runs";
      std::thread other([] {
        EXPECT_EQ(pump_due(), WaitPump::Clock::time_point::max()) << "another thread has no pump";
      });
      other.join();
    }
    const int inner_runs = inner;
    pumped_sleep(milliseconds(20));
    EXPECT_GE(outer, 1);
    EXPECT_EQ(inner, inner_runs);
  }
  EXPECT_EQ(pump_due(), WaitPump::Clock::time_point::max());
}

TEST(WaitPump, PausesEachShorterThanTheSliceStillPumpOnceASliceHasPassed) {
  int pumps = 0;
  WaitPump pump([&] { ++pumps; }, milliseconds(10));
  // Ten 3 ms pauses make 30 ms, three 10 ms slices; since no single pause reaches a slice, the
  // pump must count time across pauses to run at all.
  for (int i = 0; i < 10; ++i) pumped_sleep(milliseconds(3));
  EXPECT_GE(pumps, 1);
}

}  // namespace
}  // namespace dovod::testing
