#pragma once
// The library's side of WaitPump: when the calling thread's pump is next due, the pump itself, and
// a pause that keeps pumping.

#include <chrono>

#include "dovod/WaitPump.h"

namespace dovod {

// Never (the latest time point) when the calling thread has no pump or is running it.
WaitPump::Clock::time_point pump_due();
// Runs the calling thread's pump, if it has one and is not inside it already.
void run_pump();
// Sleeps for `duration`, running the calling thread's pump whenever it falls due.
void pumped_sleep(std::chrono::milliseconds duration);

}  // namespace dovod
