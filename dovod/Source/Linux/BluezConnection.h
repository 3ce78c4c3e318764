#pragma once
// One connection to the message bus on which the Bluetooth daemon offers its objects, shared by the
// GATT bus and its devices, with the event thread that dispatches the signals they match.
//
// The connection object is not thread-safe, so every use of it happens under one lock: a method
// call from any thread through with_bus, and the dispatch of incoming messages on the event thread.
// Signal handlers run under that lock and must not produce events or wait; they post tasks, which
// the event thread runs afterwards with the lock released.

#include <systemd/sd-bus.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace dovod {

class BluezConnection {
 public:
  // Connects to the bus at `address` (a D-Bus address), or to the system bus when it is empty, and
  // starts the event thread. Null with LastError (OpenFailed, the errno as system error) when no
  // bus answers.
  static std::shared_ptr<BluezConnection> open(const std::string& address);

  ~BluezConnection();
  BluezConnection(const BluezConnection&) = delete;
  BluezConnection& operator=(const BluezConnection&) = delete;

  // Runs `use` with the connection under the lock, then wakes the event thread: a blocking call
  // may have read signals that now wait in the connection's queue.
  template <typename F>
  auto with_bus(F&& use) {
    Guard guard(*this);
    return use(guard.bus());
  }

  // Runs `task` on the event thread once the current dispatch is over, without the lock. Callable
  // from a signal handler.
  void post(std::function<void()> task);

  // Called once on the event thread when the connection breaks.
  void set_on_broken(std::function<void()> told);

  // Whether the connection broke (the bus daemon went away); it is not made again.
  bool broken() const;

  // Whether the calling thread is the event thread.
  bool on_event_thread() const;

 private:
  struct Core;
  class Guard {
   public:
    explicit Guard(BluezConnection& connection);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    sd_bus* bus() const;

   private:
    Core& core_;
  };

  explicit BluezConnection(std::shared_ptr<Core> core);

  // Shared with the event thread, which may outlive this object when the last owner lets go on it.
  const std::shared_ptr<Core> core_;
  std::thread thread_;
};

// An sd-bus message or slot reference that is released when it goes out of scope.
struct BusMessageUnref {
  void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using BusMessage = std::unique_ptr<sd_bus_message, BusMessageUnref>;

// The error's text for logs, "" for none.
inline const char* bus_error_text(const sd_bus_error& error) {
  return error.message ? error.message : (error.name ? error.name : "");
}

}  // namespace dovod
