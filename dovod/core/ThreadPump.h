#pragma once
// The library's side of WaitPump: how long the calling thread may wait before its pump is due, the
// pump itself, and a pause that keeps pumping.

#include <chrono>

#include "dovod/WaitPump.h"

namespace dovod {

// Zero when the calling thread has no pump (or is running it): wait in one piece.
std::chrono::milliseconds pump_slice();
// Runs the calling thread's pump, if it has one and is not inside it already.
void run_pump();
// Sleeps for `duration`, running the calling thread's pump between slices.
void pumped_sleep(std::chrono::milliseconds duration);

}  // namespace dovod
