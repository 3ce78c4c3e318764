/*
 * Starts a private dbus-daemon, reads the address it prints, and runs helper programs whose system
 * and session bus addresses both point at it. wait_for_name polls the daemon until a helper owns a
 * name, giving up early when a helper exits. The destructor stops the helpers, then the daemon.
 * dbus_tools_missing gives the reason a test must be skipped, or an empty string when all is
 * installed.
 */
#include "PrivateDbus.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <map>
#include <thread>

#include "OtherUser.h"
#include "SpawnProgram.h"

namespace vorn::testing {
namespace {

constexpr const char* kDaemon = "/usr/bin/dbus-daemon";
// The interpreter that Debian's python3-dbusmock installs for, whatever else PATH finds first.
constexpr const char* kPython = "/usr/bin/python3";

// Blocks until the process is reaped. pids of zero or below are skipped, which covers failed
// spawns and helpers already reaped by wait_for_name.
void end(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

// Exit code of the program, or -1 when it could not be spawned or ended by a signal.
int run_and_wait(const std::vector<std::string>& argv) {
  std::map<std::string, std::string> environment;
  inherit_variables(environment);
  const pid_t pid = spawn_program(argv, environment);
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string dbus_tools_missing(bool mock) {
  if (access(kDaemon, X_OK) != 0) return "dbus-daemon is not installed (Debian package dbus)";
  if (!mock) return {};
  if (access(kPython, X_OK) != 0) return "python3 is not installed";
  // Importing the bluez5 template checks that the mock package is there; any nonzero exit counts
  // as missing.
  if (run_and_wait({kPython, "-c", "import dbusmock.templates.bluez5"}) != 0) {
    return "python3-dbusmock is not installed";
  }
  return {};
}

PrivateDbus::PrivateDbus() {
  int out[2];
  // Close-on-exec keeps the read end out of the daemon. The write end still reaches it, because
  // dup2 onto stdout clears the flag on the copy.
  if (pipe2(out, O_CLOEXEC) != 0) {
    why_ = "no pipe";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::map<std::string, std::string> environment;
  inherit_variables(environment);
  daemon_ = spawn_program({kDaemon, "--session", "--nofork", "--nopidfile", "--print-address"}, environment, &actions);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write end, so the read below sees end of file if the daemon exits without
  // printing.
  close(out[1]);
  if (daemon_ < 0) {
    close(out[0]);
    why_ = "dbus-daemon did not start";
    return;
  }
  // The daemon prints its address once it listens; it closes nothing, so one line is read.
  std::string line;
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(out[0]);
  // daemon_ is set to -1 after stopping it, so the destructor does not signal or wait on it again.
  if (line.empty()) {
    why_ = "dbus-daemon gave no address";
    end(daemon_);
    daemon_ = -1;
    return;
  }
  address_ = line;
}

PrivateDbus::~PrivateDbus() {
  for (pid_t pid : programs_) end(pid);
  end(daemon_);
}

bool PrivateDbus::spawn(const std::vector<std::string>& argv) {
  // An empty address means the constructor failed.
  if (address_.empty()) return false;
  std::map<std::string, std::string> environment;
  inherit_variables(environment);
  environment["DBUS_SYSTEM_BUS_ADDRESS"] = address_;
  environment["DBUS_SESSION_BUS_ADDRESS"] = address_;
  std::vector<std::string> args = argv;
  if (!args.empty() && args[0] == "python3") args[0] = kPython;
  // What the programs log of each call would bury the test's own output.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const pid_t pid = spawn_program(args, environment, &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (pid < 0) return false;
  programs_.push_back(pid);
  return true;
}

bool PrivateDbus::wait_for_name(const std::string& name, std::chrono::milliseconds limit) {
  if (address_.empty()) return false;
  sd_bus* bus = nullptr;
  int r = sd_bus_new(&bus);
  if (r >= 0) r = sd_bus_set_address(bus, address_.c_str());
  if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
  if (r >= 0) r = sd_bus_start(bus);
  bool owned = false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // A failed setup leaves r negative, so no call is made and the result is false.
  while (r >= 0 && std::chrono::steady_clock::now() < deadline) {
    int has = 0;
    sd_bus_message* reply = nullptr;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", nullptr, &reply, "s", name.c_str()) >= 0 &&
        sd_bus_message_read(reply, "b", &has) >= 0 && has) {
      owned = true;
    }
    sd_bus_message_unref(reply);
    if (owned) break;
    bool ended = false;
    // Any helper exiting ends the wait with false. Its pid is set to -1, since it is reaped here
    // and end must not wait on it.
    for (pid_t& pid : programs_) {
      int status = 0;
      if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        ended = true;
      }
    }
    if (ended) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  sd_bus_flush_close_unref(bus);
  return owned;
}

}  // namespace vorn::testing
