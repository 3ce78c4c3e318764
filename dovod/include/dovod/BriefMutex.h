#pragma once
// A mutex for critical sections of a few instructions that two busy threads take in turn, such as
// the run-loop queue, which a library thread fills while the host thread empties it. A caller that
// finds it held tries again for a moment before it sleeps: going to sleep and being woken cost both
// threads a system call and a thread switch, far more than the wait itself.

#include <mutex>

namespace dovod {

template <class Base = std::mutex>
class BriefMutex {
 public:
  void lock() {
    // Each try takes the mutex's cache line from its holder; waiting longer between tries leaves the
    // holder to finish.
    for (int pauses = 1; pauses <= kMaxPauses; pauses *= 2) {
      if (mutex_.try_lock()) return;
      for (int i = 0; i < pauses; ++i) relax();
    }
    mutex_.lock();
  }
  bool try_lock() { return mutex_.try_lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  // A few microseconds of trying at most, longer than such a section is held while its holder runs.
  static constexpr int kMaxPauses = 64;

  static void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }

  Base mutex_;
};

}  // namespace dovod
