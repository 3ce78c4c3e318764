/*
 * Implements CtlRun. The constructor makes a folder of its own under the system temporary
 * directory and points HOME, the XDG folders and TMPDIR into it. run spawns VORN_DOVODCTL with
 * stdout and stderr redirected into files in that folder, polls for its end until a deadline, and
 * reads both files back. The destructor removes the folder. All runs of one CtlRun write the same
 * two files, so each run overwrites the output of the one before.
 */
#include "CtlRun_linux.h"

#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "SpawnProgram.h"
#include <thread>

namespace vorn::testing {
namespace {

// Reads a file whole; a file that cannot be opened yields an empty string.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

CtlRun::CtlRun() {
  // The process id plus a counter shared by all instances keeps folders apart both across parallel
  // test processes and within one.
  static std::atomic<int> count{0};
  folder_ = std::filesystem::temp_directory_path() /
            ("vorn_ctl_" + std::to_string(getpid()) + "_" + std::to_string(count++));
  for (const char* sub : {"config", "tmp", "Documents"}) std::filesystem::create_directories(folder_ / sub);
  // Starts from the inherited environment, so the lines below only override what the sandbox
  // needs.
  inherit_variables(environment);
  environment["HOME"] = folder_.string();
  environment["XDG_CONFIG_HOME"] = (folder_ / "config").string();
  environment["XDG_DOCUMENTS_DIR"] = (folder_ / "Documents").string();
  environment["TMPDIR"] = (folder_ / "tmp").string();
  environment["DOVOD_SIMULATE"] = "normal";
  // An update takes about a second at this scale.
  environment["DOVOD_SIMULATE_SCALE"] = "0.02";
}

CtlRun::~CtlRun() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

CtlOutput CtlRun::run(const std::vector<std::string>& arguments, std::chrono::seconds limit) {
  std::vector<std::string> args{VORN_DOVODCTL};
  args.insert(args.end(), arguments.begin(), arguments.end());
  const std::string out_path = (folder_ / "stdout").string();
  const std::string err_path = (folder_ / "stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // O_TRUNC empties the output left by the previous run into the same file.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const pid_t pid = spawn_program(std::move(args), environment, &actions);
  posix_spawn_file_actions_destroy(&actions);
  CtlOutput output;
  // A failed spawn returns empty output with no status.
  if (pid < 0) return output;

  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      // A child ended by a signal leaves status empty, just as a timeout does.
      if (WIFEXITED(status)) output.status = WEXITSTATUS(status);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      // The blocking waitpid after SIGKILL reaps the killed child before its files are read.
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  output.out = ReadAll(out_path);
  output.err = ReadAll(err_path);
  return output;
}

}  // namespace vorn::testing
