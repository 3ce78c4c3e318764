#pragma once
// Keeps a thread that must stay responsive (a window's) moving while the library waits on it. While
// an object of this class lives, every wait of a command on the installing thread (for its reply,
// or the pause before a retry) is cut into slices, and the pump runs between them. The pump runs
// with no lock of the library held; it must not send commands itself, and a wait inside it does
// not pump again.

#include <chrono>
#include <functional>

namespace dovod {

class WaitPump {
 public:
  using Pump = std::function<void()>;

  // Installs `pump` for the calling thread, in front of any pump installed there before.
  WaitPump(Pump pump, std::chrono::milliseconds slice);
  // Puts the thread's previous pump back; on the installing thread.
  ~WaitPump();
  WaitPump(const WaitPump&) = delete;
  WaitPump& operator=(const WaitPump&) = delete;

 private:
  Pump pump_;
  std::chrono::milliseconds slice_;
  WaitPump* previous_;

  friend std::chrono::milliseconds pump_slice();
  friend void run_pump();
};

}  // namespace dovod
