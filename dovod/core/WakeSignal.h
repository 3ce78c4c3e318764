#pragma once
// Wakes one sleeping thread. A release is kept until a wait takes it, so one that comes before the
// sleeper really sleeps is not lost. Built on a mutex and a condition variable: the waits of
// std::counting_semaphore in the GCC 12 runtimes we build with can miss a release and sleep on
// (fixed in later releases), and a thread joined at the process's end must wake when told.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace dovod::log {

class WakeSignal {
 public:
  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++count_;
    }
    changed_.notify_one();
  }

  bool try_acquire() {
    std::lock_guard<std::mutex> lock(mutex_);
    return take();
  }

  template <class Clock, class Duration>
  bool try_acquire_until(const std::chrono::time_point<Clock, Duration>& until) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_until(lock, until, [this] { return count_ > 0; });
    return take();
  }

  template <class Rep, class Period>
  bool try_acquire_for(const std::chrono::duration<Rep, Period>& wait) {
    return try_acquire_until(std::chrono::steady_clock::now() + wait);
  }

 private:
  bool take() {
    if (count_ == 0) return false;
    --count_;
    return true;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t count_ = 0;
};

}  // namespace dovod::log
