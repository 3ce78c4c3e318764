#include <algorithm>
#include <thread>

#include "core/ThreadPump.h"

namespace dovod {
namespace {

thread_local WaitPump* t_pump = nullptr;
thread_local bool t_pumping = false;

}  // namespace

WaitPump::WaitPump(Pump pump, std::chrono::milliseconds slice)
    : pump_(std::move(pump)), slice_(std::max(slice, std::chrono::milliseconds(1))), previous_(t_pump) {
  t_pump = this;
}

WaitPump::~WaitPump() { t_pump = previous_; }

std::chrono::milliseconds pump_slice() {
  if (!t_pump || t_pumping || !t_pump->pump_) return std::chrono::milliseconds(0);
  return t_pump->slice_;
}

void run_pump() {
  if (pump_slice().count() == 0) return;
  t_pumping = true;
  struct Reset {
    ~Reset() { t_pumping = false; }
  } reset;
  t_pump->pump_();
}

void pumped_sleep(std::chrono::milliseconds duration) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  for (;;) {
    const auto slice = pump_slice();
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return;
    const auto left = deadline - now;
    if (slice.count() == 0 || left <= slice) {
      std::this_thread::sleep_for(left);
      return;
    }
    std::this_thread::sleep_for(slice);
    run_pump();
  }
}

}  // namespace dovod
