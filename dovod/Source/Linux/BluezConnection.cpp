/*
 * Runs one sd-bus connection on its own event thread. open connects, makes an eventfd for wake-ups
 * and starts Core::run on a thread that shares the Core, so the thread can outlive the handle.
 * Guard (behind with_bus) and the dispatch loop touch the sd_bus only under Core::mutex. Posted
 * tasks and the on_broken callback run without that lock, and tasks_mutex guards their storage.
 * Posting a task or releasing a Guard writes to the eventfd, so the poll returns and the loop
 * dispatches again.
 */
#include "Source/Linux/BluezConnection.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "dovod/LastError.h"
#include "dovod/xLog.h"

namespace dovod {
namespace {

constexpr const char* kConnectionTag = "BluezConnection";

// This is microseconds on the monotonic clock, the clock whose absolute deadline
// sd_bus_get_timeout reports.
std::uint64_t monotonic_usec() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

}  // namespace

struct BluezConnection::Core {
  ~Core() {
    // Flushing sends any queued outgoing messages before the connection is closed.
    if (bus) sd_bus_flush_close_unref(bus);
    if (wake_fd >= 0) ::close(wake_fd);
  }

  void wake() {
    const std::uint64_t one = 1;
    // The write adds 1 to the eventfd counter, which stays readable until run reads it. If the
    // nonblocking write fails, the counter is already non-zero.
    [[maybe_unused]] const ssize_t n = ::write(wake_fd, &one, sizeof(one));
  }

  // Dispatches what has arrived, then sleeps until the connection or a wake-up needs it.
  void run() {
    while (!stopping) {
      int fd = -1;
      short events = 0;
      int timeout_ms = -1;
      {
        std::lock_guard<std::mutex> lock(mutex);
        for (;;) {
          // sd_bus_process returns a positive value while it did work, so looping until 0 drains
          // every queued message. Signal handlers run here, under the lock.
          const int r = sd_bus_process(bus, nullptr);
          if (r < 0) {
            xLog(kConnectionTag, LOG_WARNING, "dovod::BluezConnection::run", "BluezConnection lost the bus, err=%d", -r);
            is_broken = true;
            break;
          }
          if (r == 0) break;
        }
        if (!is_broken) {
          fd = sd_bus_get_fd(bus);
          const int wanted = sd_bus_get_events(bus);
          // When sd_bus reports no events or an error, the loop still waits for input.
          events = static_cast<short>(wanted > 0 ? wanted : POLLIN);
          std::uint64_t until = 0;
          if (sd_bus_get_timeout(bus, &until) >= 0 && until != UINT64_MAX) {
            const std::uint64_t now = monotonic_usec();
            // The remaining time is rounded up to whole milliseconds and capped at 60000. For
            // example, a deadline 2500 µs away gives (2500+999)/1000 = 3 ms, and a passed deadline
            // gives 0, so poll returns at once.
            timeout_ms = until <= now ? 0 : static_cast<int>(std::min<std::uint64_t>((until - now + 999) / 1000, 60000));
          }
        }
      }
      // Tasks run after the lock is released, so they may call with_bus.
      run_tasks();
      if (is_broken) {
        std::function<void()> told;
        {
          std::lock_guard<std::mutex> lock(tasks_mutex);
          // Moving the callback out leaves it empty, so it runs at most once; the thread then
          // ends.
          told = std::move(on_broken);
        }
        if (told) told();
        return;
      }
      pollfd fds[2] = {{fd, events, 0}, {wake_fd, POLLIN, 0}};
      // A poll error other than EINTR ends the loop without calling on_broken.
      if (::poll(fds, 2, timeout_ms) < 0 && errno != EINTR) return;
      if (fds[1].revents & POLLIN) {
        std::uint64_t count = 0;
        // Reading the eventfd resets its counter to zero, so the next poll blocks again.
        [[maybe_unused]] const ssize_t n = ::read(wake_fd, &count, sizeof(count));
      }
    }
  }

  void run_tasks() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard<std::mutex> lock(tasks_mutex);
        if (tasks.empty()) return;
        task = std::move(tasks.front());
        tasks.pop_front();
      }
      task();
    }
  }

  sd_bus* bus = nullptr;
  int wake_fd = -1;
  std::mutex mutex;
  std::atomic<bool> stopping{false};
  std::atomic<bool> is_broken{false};
  std::thread::id thread_id;
  std::mutex tasks_mutex;
  std::deque<std::function<void()>> tasks;
  std::function<void()> on_broken;
};

BluezConnection::BluezConnection(std::shared_ptr<Core> core) : core_(std::move(core)) {}

std::shared_ptr<BluezConnection> BluezConnection::open(const std::string& address) {
  static constexpr const char* kFn = "dovod::BluezConnection::open";
  auto core = std::make_shared<Core>();
  int r = 0;
  if (address.empty()) {
    r = sd_bus_open_system(&core->bus);
  } else {
    r = sd_bus_new(&core->bus);
    if (r >= 0) r = sd_bus_set_address(core->bus, address.c_str());
    if (r >= 0) r = sd_bus_set_bus_client(core->bus, 1);
    if (r >= 0) r = sd_bus_start(core->bus);
  }
  if (r < 0) {
    xLog(kConnectionTag, LOG_INFO, kFn, "BluezConnection::open no bus at %s, err=%d", address.empty() ? "the system bus" : address.c_str(),
         -r);
    set_last_error(ErrorCode::OpenFailed, static_cast<unsigned long>(-r), "no D-Bus connection");
    return nullptr;
  }
  core->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (core->wake_fd < 0) {
    set_last_error(ErrorCode::OpenFailed, static_cast<unsigned long>(errno), "eventfd failed");
    return nullptr;
  }
  // The constructor is private, hence the plain new. The thread captures the shared Core, not the
  // handle.
  std::shared_ptr<BluezConnection> connection(new BluezConnection(core));
  connection->thread_ = std::thread([core] { core->run(); });
  core->thread_id = connection->thread_.get_id();
  return connection;
}

BluezConnection::~BluezConnection() {
  // stopping is set before the wake, so the woken loop sees it at the top and leaves.
  core_->stopping = true;
  core_->wake();
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    // The last owner let go in a task on the event thread, which cannot join itself; the thread
    // holds the core and ends as soon as that task returns.
    thread_.detach();
  } else {
    thread_.join();
  }
}

void BluezConnection::set_on_broken(std::function<void()> told) {
  // The lock is tasks_mutex, because run moves the callback out under that same lock.
  std::lock_guard<std::mutex> lock(core_->tasks_mutex);
  core_->on_broken = std::move(told);
}

void BluezConnection::post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(core_->tasks_mutex);
    core_->tasks.push_back(std::move(task));
  }
  core_->wake();
}

bool BluezConnection::broken() const { return core_->is_broken; }

bool BluezConnection::on_event_thread() const { return std::this_thread::get_id() == core_->thread_id; }

// The lock is held for the Guard's lifetime. The destructor unlocks before waking, so the event
// thread can take the lock at once.
BluezConnection::Guard::Guard(BluezConnection& connection) : core_(*connection.core_) { core_.mutex.lock(); }

BluezConnection::Guard::~Guard() {
  core_.mutex.unlock();
  core_.wake();
}

sd_bus* BluezConnection::Guard::bus() const { return core_.bus; }

}  // namespace dovod
