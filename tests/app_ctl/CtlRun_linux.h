#pragma once
// One run of the built dovodctl as a process in a sandbox of its own (home, settings store, temporary
// folder), against the simulated keyboard with its delays scaled down, its output captured.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vorn::testing {

struct CtlOutput {
  std::optional<int> status;  // empty when the program did not end by itself in time
  std::string out;
  std::string err;
};

class CtlRun {
 public:
  CtlRun();
  ~CtlRun();
  CtlRun(const CtlRun&) = delete;
  CtlRun& operator=(const CtlRun&) = delete;

  // Environment of the run; "" leaves a variable out.
  std::map<std::string, std::string> environment;

  CtlOutput run(const std::vector<std::string>& arguments, std::chrono::seconds limit = std::chrono::seconds(60));

 private:
  std::filesystem::path folder_;
};

}  // namespace vorn::testing
