/*
 * Keeps a stack of pumps for each thread: each WaitPump pushes itself when made and pops itself
 * when destroyed, so pumps must be destroyed on their own thread in reverse order. pump_due and
 * run_pump see only the innermost pump, and t_pumping keeps a pump from running inside itself.
 */
#include <algorithm>
#include <thread>

#include "core/ThreadPump.h"

namespace dovod {
namespace {

thread_local WaitPump* t_pump = nullptr;
thread_local bool t_pumping = false;

}  // namespace

WaitPump::WaitPump(Pump pump, std::chrono::milliseconds slice)
    : pump_(std::move(pump)),
      slice_(std::max(slice, std::chrono::milliseconds(1))),
      last_(Clock::now()),
      previous_(t_pump) {
  t_pump = this;
}

WaitPump::~WaitPump() { t_pump = previous_; }

WaitPump::Clock::time_point pump_due() {
  if (!t_pump || t_pumping || !t_pump->pump_) return WaitPump::Clock::time_point::max();
  return t_pump->last_ + t_pump->slice_;
}

void run_pump() {
  if (pump_due() == WaitPump::Clock::time_point::max()) return;
  t_pumping = true;
  struct Reset {
    // Runs even when the pump throws, so the thread can pump again afterwards.
    ~Reset() {
      t_pumping = false;
      t_pump->Handled();
    }
  } reset;
  t_pump->pump_();
}

void pumped_sleep(std::chrono::milliseconds duration) {
  const auto deadline = WaitPump::Clock::now() + duration;
  for (auto due = pump_due(); due < deadline; due = pump_due()) {
    std::this_thread::sleep_until(due);
    run_pump();
  }
  std::this_thread::sleep_until(deadline);
}

}  // namespace dovod
