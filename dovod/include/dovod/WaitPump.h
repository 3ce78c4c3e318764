#pragma once
// Keeps a thread that must stay responsive (a window's) moving while the library waits on it. While
// an object of this class lives, the library's waits on the installing thread (a command's for its
// reply, the pause before a retry) run the pump whenever a slice has passed since the thread last
// handled its messages, however the time is split among consecutive waits. The pump runs with no
// lock of the library held; it must not send commands itself, and a wait inside it does not pump.

#include <chrono>
#include <functional>

namespace dovod {

class WaitPump {
 public:
  using Pump = std::function<void()>;
  using Clock = std::chrono::steady_clock;

  // Installs `pump` for the calling thread, in front of any pump installed there before.
  WaitPump(Pump pump, std::chrono::milliseconds slice);
  // Puts the thread's previous pump back; on the installing thread.
  ~WaitPump();
  WaitPump(const WaitPump&) = delete;
  WaitPump& operator=(const WaitPump&) = delete;

  // The thread has just handled its messages by itself: the pump is next due a slice from now.
  void Handled() { last_ = Clock::now(); }

 private:
  Pump pump_;
  std::chrono::milliseconds slice_;
  Clock::time_point last_;
  WaitPump* previous_;

  friend Clock::time_point pump_due();
  friend void run_pump();
};

}  // namespace dovod
