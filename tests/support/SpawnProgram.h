#pragma once
// Starts one of our programs as a process of its own with exactly the environment a test gives it,
// and the variables a sanitizer build needs to report as the test run asks.

#include <spawn.h>
#include <sys/types.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace vorn::testing {

inline constexpr const char* kInheritedVariables[] = {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS",
                                                      "LSAN_OPTIONS"};

// The variables of this process that a spawned program keeps.
inline void inherit_variables(std::map<std::string, std::string>& environment) {
  for (const char* name : kInheritedVariables) {
    if (const char* value = std::getenv(name)) environment[name] = value;
  }
}

// The variables with a value are passed, empty ones are left out. The pid, or -1 when the program
// could not be started.
inline pid_t spawn_program(std::vector<std::string> args, const std::map<std::string, std::string>& environment,
                           const posix_spawn_file_actions_t* actions = nullptr) {
  std::vector<std::string> env;
  for (const auto& [name, value] : environment)
    if (!value.empty()) env.push_back(name + "=" + value);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

}  // namespace vorn::testing
