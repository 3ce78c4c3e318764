// dovodctl: the device library and the update controller on the command line, for scripts and
// for people who keep many machines up to date. docs/DOVODCTL.md describes its commands, exit
// statuses and JSON documents.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/ctl/CommandLine.h"
#include "app/ctl/InfoCommand.h"
#include "app/ctl/ListCommand.h"
#include "app/ctl/SimulationCheck.h"
#include "app/ctl/UpdateCommand.h"
#include "app/platform/Terminal.h"
#include "app/recording/Sessions.h"
#include "dovod/PrintableText.h"
#include "dovod/Vs2003SingletonThreadCleanup.h"

namespace {

void Write(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Writes what the command hands back and gives its exit status.
int Finish(const vorn::ctl::CommandResult& result) {
  Write(result.out);
  std::fputs(result.err.c_str(), stderr);
  return static_cast<int>(result.code);
}

const char* CommandWord(vorn::ctl::Command command) {
  switch (command) {
    case vorn::ctl::Command::kList: return "list";
    case vorn::ctl::Command::kInfo: return "info";
    case vorn::ctl::Command::kUpdate: return "update";
    default: return "";
  }
}

// Runs the command the line names, with the devices in place.
vorn::ctl::CommandResult RunCommand(const vorn::ctl::CommandLine& line, const vorn::SimulationRequest& simulation) {
  using namespace vorn::ctl;
  switch (line.command) {
    case Command::kList: return RunList(line.json);
    case Command::kInfo: return RunInfo(line.device, line.json);
    default: {
      UpdateRequest request;
      request.force = line.force;
      request.device = line.device;
      request.json = line.json;
      request.terminal = vorn::platform::StandardOutputIsTerminal();
      return RunUpdate(request, simulation, Write);
    }
  }
}

// A command that ran but whose recording or replay went wrong has failed, whatever it answered:
// as text, its output stays and the reason joins its messages; as JSON, the document says why.
vorn::ctl::CommandResult Failed(vorn::ctl::CommandResult result, const char* command, const std::string& message,
                                bool json) {
  using namespace vorn::ctl;
  if (json) return ErrorResult(command, ExitCode::kFailed, message, true);
  result.code = ExitCode::kFailed;
  result.err += ErrorResult(command, ExitCode::kFailed, message, false).err;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vorn::ctl;
  // Alive for the whole run, on every path: the library's threads (its log's among them) end when
  // it goes, and a thread still running at exit would end the process with status 0.
  dovod::Vs2003SingletonThreadCleanup cleanup;
  const std::vector<std::string> tokens(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  const CommandLine line = ParseCommandLine(tokens);
  if (!line.error.empty()) {
    CommandResult result = ErrorResult(CommandWord(line.command), ExitCode::kBadUsage, line.error, line.json);
    if (!line.json) result.err += UsageText();
    return Finish(result);
  }
  if (line.command == Command::kHelp) {
    Write(UsageText());
    return static_cast<int>(ExitCode::kOk);
  }

  const vorn::SimulationRequest simulation = vorn::ReadSimulationRequest();
  if (const std::string problem = SimulationProblem(simulation); !problem.empty()) {
    return Finish(ErrorResult(CommandWord(line.command), ExitCode::kBadUsage, problem, line.json));
  }

  CommandResult result;
  {
    // The simulated or replayed bus, the recording and the command's objects go before the guard
    // ends the library. A recording wraps whichever bus is in place, so it starts last.
    const auto bus = vorn::StartSimulation(simulation);
    std::string problem;
    const auto replay = vorn::StartReplay(simulation, &problem);
    if (!problem.empty()) {
      return Finish(ErrorResult(CommandWord(line.command), ExitCode::kFailed,
                                "cannot replay " + dovod::printable_text(simulation.replay) + ": " + problem, line.json));
    }
    std::unique_ptr<vorn::recording::RecordingSession> recording;
    if (!line.record.empty()) {
      recording = vorn::recording::RecordingSession::Start(line.record, &problem);
      if (!recording) return Finish(ErrorResult(CommandWord(line.command), ExitCode::kFailed, problem, line.json));
    }
    result = RunCommand(line, simulation);
    if (recording && !recording->Finish(&problem)) {
      result = Failed(std::move(result), CommandWord(line.command), "the recording is incomplete: " + problem, line.json);
    }
    if (replay && !(problem = replay->Failure()).empty()) {
      result = Failed(std::move(result), CommandWord(line.command), "the run left the recording: " + problem, line.json);
    }
  }
  return Finish(result);
}
