/*
 * Runs the application as a child process inside a private temporary home, so its configuration,
 * documents, temporary files and log stay in one folder that is removed afterwards. The
 * constructor builds that folder and the environment. start spawns the program, wait polls it up
 * to a deadline and kills it if it overruns, and stop kills and reaps whatever still runs. pid_ is
 * -1 whenever no child is owned, so stop and the destructor can safely be called again.
 */
#include "ProgramRun.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "LogText.h"
#include "SpawnProgram.h"
#include "StandInProcess.h"

namespace vorn::testing {
ProgramRun::ProgramRun() {
  folder_ = std::filesystem::temp_directory_path() / UniqueName(L"vorn_e2e", L"");
  for (const char* sub : {"Documents", "config", "tmp", "runtime"}) std::filesystem::create_directories(folder_ / sub);
  // The runtime folder is made owner-only, as XDG_RUNTIME_DIR requires.
  std::filesystem::permissions(folder_ / "runtime", std::filesystem::perms::owner_all);
  // Inherited variables come first so that the assignments below override them.
  inherit_variables(environment);
  environment["HOME"] = folder_.string();
  environment["XDG_CONFIG_HOME"] = (folder_ / "config").string();
  environment["XDG_DOCUMENTS_DIR"] = (folder_ / "Documents").string();
  environment["TMPDIR"] = (folder_ / "tmp").string();
  environment["XDG_RUNTIME_DIR"] = (folder_ / "runtime").string();
  environment["QT_QPA_PLATFORM"] = "offscreen";
  environment["VORN_AUTOPILOT"] = "0";
  environment["DOVOD_SIMULATE"] = "normal";
  // Small enough that a run takes seconds, large enough that a sanitizer build still answers each
  // packet well within the scaled packet timer.
  environment["DOVOD_SIMULATE_SCALE"] = "0.05";
}

ProgramRun::~ProgramRun() {
  stop();
  std::error_code ignored;
  // Owner permissions are restored first, because remove_all fails on a folder whose permissions
  // were taken away.
  std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(folder_, ignored);
}

bool ProgramRun::start(const std::vector<std::string>& arguments) {
  std::vector<std::string> args{VORN_PROGRAM};
  args.insert(args.end(), arguments.begin(), arguments.end());
  const pid_t pid = spawn_program(std::move(args), environment);
  // When the spawn fails, pid_ keeps its previous value.
  if (pid < 0) return false;
  pid_ = pid;
  return true;
}

std::optional<int> ProgramRun::run(const std::vector<std::string>& arguments, std::chrono::milliseconds limit) {
  if (!start(arguments)) return std::nullopt;
  return wait(limit);
}

std::optional<int> ProgramRun::wait(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (pid_ > 0) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      // Only a normal exit yields a status; a child ended by a signal gives nullopt.
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return std::nullopt;
    }
    // A waitpid error or the passing of the deadline ends the poll, and the child is then killed.
    if (done < 0 || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  stop();
  return std::nullopt;
}

void ProgramRun::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  // The blocking waitpid reaps the killed child so that no zombie is left.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::filesystem::path ProgramRun::log_path() const {
  return std::filesystem::path(environment.at("XDG_DOCUMENTS_DIR")) / "VornFirmwareUpdate.log";
}

std::wstring ProgramRun::log(bool* bom, bool* crlf) const { return ReadApplicationLog(log_path(), bom, crlf); }

}  // namespace vorn::testing
