#pragma once
// A D-Bus daemon of the test's own, so that tests of the GATT transport talk to a Bluetooth daemon
// stand-in on a bus that nothing else on the machine uses, and programs started on it.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vorn::testing {

class PrivateDbus {
 public:
  // Starts dbus-daemon; address() is empty when it could not, and why() says why.
  PrivateDbus();
  // Ends the programs started on the bus, then the daemon.
  ~PrivateDbus();
  PrivateDbus(const PrivateDbus&) = delete;
  PrivateDbus& operator=(const PrivateDbus&) = delete;

  const std::string& address() const { return address_; }
  const std::string& why() const { return why_; }

  // Starts `argv` with this bus as both its system and its session bus; false when it could not.
  bool spawn(const std::vector<std::string>& argv);
  // Waits until `name` is owned on the bus, at most `limit`, or until a program started here
  // ended; false when it is not.
  bool wait_for_name(const std::string& name, std::chrono::milliseconds limit);

 private:
  pid_t daemon_ = -1;
  std::vector<pid_t> programs_;
  std::string address_;
  std::string why_;
};

// Empty when the tools for tests against the Bluetooth daemon's D-Bus interface are at hand
// (dbus-daemon, and python3-dbusmock when `mock` is set); otherwise what is missing.
std::string dbus_tools_missing(bool mock);

}  // namespace vorn::testing

// Skips the current test when the D-Bus tools are missing, and fails it under CI.
#define VORN_REQUIRE_DBUS_TOOLS(mock)                                                \
  do {                                                                               \
    if (std::string why = ::vorn::testing::dbus_tools_missing(mock); !why.empty()) { \
      if (::vorn::testing::running_in_ci()) FAIL() << "under CI: " << why;           \
      GTEST_SKIP() << why;                                                           \
    }                                                                                \
  } while (0)
