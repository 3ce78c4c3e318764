// dovodctl's recording and replay as real processes: a command recorded against the simulated
// keyboard and played back without it ends the same way with the same output, a run that leaves
// the recording fails saying where, and a broken recording is refused before anything runs.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CtlRun_linux.h"
#include "JsonCheck.h"

namespace vorn::testing {
namespace {

class RecordReplay : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter, together with the process id, keeps each test's folder apart from the others in
    // this process and from parallel test processes.
    static std::atomic<int> count{0};
    folder_ = std::filesystem::temp_directory_path() /
              ("vorn_replay_" + std::to_string(getpid()) + "_" + std::to_string(count++));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    // Errors are ignored, so a folder that is already gone cannot fail the test during teardown.
    std::filesystem::remove_all(folder_, ignored);
  }

  std::string File(const std::string& name) const { return (folder_ / name).string(); }

  // The same command without the simulator, playing `recording` back at the simulation's scale.
  CtlOutput Replay(const std::string& recording, const std::vector<std::string>& arguments) {
    CtlRun run;
    run.environment["DOVOD_SIMULATE"] = "";
    run.environment["DOVOD_REPLAY"] = recording;
    return run.run(arguments);
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void Write(const std::string& path, const std::string& text) {
    // The temporary stream truncates the file and closes at the end of the statement, so the text
    // is on disk before the next run reads it.
    std::ofstream(path, std::ios::binary) << text;
  }

  std::filesystem::path folder_;
};

// Returns the "states" array of a --json output as strings, or an empty list when the output does
// not parse, which is why callers check for emptiness before comparing.
std::vector<std::string> States(const std::string& json) {
  std::vector<std::string> states;
  if (std::optional<JsonValue> doc = ParseJson(json)) {
    for (const JsonValue& state : (*doc)["states"].array) states.push_back(state.string);
  }
  return states;
}

TEST_F(RecordReplay, AnUpdateReplaysToTheSameOutcomeAndStates) {
  struct Case {
    const char* scenario;
    std::vector<std::string> arguments;
    int status;
  };
  // Each case records through the record subcommand, with the command after --, then replays it.
  // The bootloader-fails scenario must reproduce exit status 1, so failures are replayed as well
  // as successes.
  const Case cases[] = {
      {"normal", {"update"}, 0},
      {"normal", {"--json", "update"}, 0},
      {"bootloader-fails", {"--json", "update"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario + std::string(c.arguments[0]));
    // The file name joins the scenario and the first argument, for example normalupdate.rec and
    // normal--json.rec, so the two normal cases use separate files.
    const std::string recording = File(std::string(c.scenario) + c.arguments[0] + ".rec");
    CtlRun run;
    run.environment["DOVOD_SIMULATE"] = c.scenario;
    std::vector<std::string> recorded_arguments{"record", recording, "--"};
    recorded_arguments.insert(recorded_arguments.end(), c.arguments.begin(), c.arguments.end());
    const CtlOutput recorded = run.run(recorded_arguments);
    // ASSERT stops the case here, because replaying a recording of the wrong outcome would prove
    // nothing.
    ASSERT_EQ(recorded.status, c.status) << recorded.err;

    const CtlOutput replayed = Replay(recording, c.arguments);
    EXPECT_EQ(replayed.status, c.status) << replayed.err;
    // Error output must match too, so failure messages are reproduced from the recording.
    EXPECT_EQ(replayed.err, recorded.err);
    if (c.arguments[0] == "--json") {
      // Guards against both sides yielding an empty list, which would compare equal after a parse
      // failure.
      EXPECT_FALSE(States(recorded.out).empty()) << recorded.out;
      EXPECT_EQ(States(replayed.out), States(recorded.out));
    }
    // Text output holds every state and the progress, in order.
    EXPECT_EQ(replayed.out, recorded.out);
  }
}

TEST_F(RecordReplay, ListAndInfoReplayToTheSameOutput) {
  const std::vector<std::vector<std::string>> commands{
      {"list"}, {"--json", "list"}, {"info", "2"}, {"info", "--json", "sim/vorn-receiver:0"}};
  int n = 0;
  for (const auto& command : commands) {
    SCOPED_TRACE(command.back());
    const std::string recording = File("command" + std::to_string(n++) + ".rec");
    CtlRun run;
    std::vector<std::string> arguments = command;
    // These commands use the --record option after the command instead of the record subcommand.
    arguments.insert(arguments.end(), {"--record", recording});
    const CtlOutput recorded = run.run(arguments);
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    const CtlOutput replayed = Replay(recording, command);
    EXPECT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(replayed.out, recorded.out);
  }
}

TEST_F(RecordReplay, ARunThatLeavesTheRecordingFailsSayingWhere) {
  const std::string recording = File("list.rec");
  CtlRun run;
  ASSERT_EQ(run.run({"list", "--record", recording}).status, 0);
  // One byte of the first request the library sent, changed: the replayed run sends the original.
  std::string text = Read(recording);
  // Finds the first write line. The last character of that line is a hex digit of the request.
  const std::size_t write = text.find(" write ");
  ASSERT_NE(write, std::string::npos);
  const std::size_t line_end = text.find('\n', write);
  char& last = text[line_end - 1];
  // Flipping between '0' and '1', and turning anything else into '0', always changes the
  // character, so the replayed request cannot match.
  last = last == '0' ? '1' : '0';
  const std::string changed = File("changed.rec");
  Write(changed, text);

  const CtlOutput output = Replay(changed, {"list"});
  EXPECT_EQ(output.status, 1);
  EXPECT_NE(output.err.find("the run left the recording"), std::string::npos) << output.err;
  EXPECT_NE(output.err.find("does not match line"), std::string::npos) << output.err;
  // In --json mode the same failure arrives as a JSON document with result "failed", not only on
  // the error stream.
  const CtlOutput json = Replay(changed, {"list", "--json"});
  EXPECT_EQ(json.status, 1);
  const std::optional<JsonValue> doc = ParseJson(json.out);
  ASSERT_TRUE(doc) << json.out;
  EXPECT_EQ((*doc)["result"].string, "failed");
  EXPECT_NE((*doc)["error"].string.find("does not match line"), std::string::npos);
}

TEST_F(RecordReplay, ABrokenRecordingIsRefusedBeforeAnythingRuns) {
  const std::string recording = File("good.rec");
  CtlRun run;
  ASSERT_EQ(run.run({"list", "--record", recording}).status, 0);
  const std::string good = Read(recording);
  const std::size_t second = good.find('\n') + 1;
  const std::size_t third = good.find('\n', second) + 1;
  const std::size_t fourth = good.find('\n', third) + 1;
  std::string reordered = good;
  // The device line and the bus line change places.
  reordered = good.substr(0, second) + good.substr(third, fourth - third) + good.substr(second, third - second) +
              good.substr(fourth);
  const struct {
    const char* name;
    std::string text;
    const char* message;
  } cases[] = {
      {"truncated", good.substr(0, good.size() / 2), "truncated"},
      {"reordered", reordered, "line 2: the recording must start with its bus line"},
      {"another version", "dovod-recording 7\n" + good.substr(second), "line 1: recording version 7"},
      {"over-long line", good.substr(0, third) + "5 read 1 20 " + std::string(100000, 'f') + "\n" + good.substr(third),
       "line 3: line longer than"},
      {"not hexadecimal", good.substr(0, third) + "5 read 1 20 zz\n" + good.substr(third), "line 3: bad hexadecimal"},
      {"binary", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10), "not a recording"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bad = File(std::string(c.name) + ".rec");
    Write(bad, c.text);
    const CtlOutput output = Replay(bad, {"update"});
    EXPECT_EQ(output.status, 1);
    // Nothing reaches standard output, which shows the recording is checked before the command
    // starts.
    EXPECT_EQ(output.out, "");
    EXPECT_NE(output.err.find("cannot replay"), std::string::npos) << output.err;
    EXPECT_NE(output.err.find(c.message), std::string::npos) << output.err;
  }
  // A missing file is refused as well, and with --json the refusal comes as a JSON document.
  const CtlOutput missing = Replay(File("missing.rec"), {"--json", "list"});
  EXPECT_EQ(missing.status, 1);
  const std::optional<JsonValue> doc = ParseJson(missing.out);
  ASSERT_TRUE(doc) << missing.out;
  EXPECT_NE((*doc)["error"].string.find("no recording at that path"), std::string::npos);
}

TEST_F(RecordReplay, RecordingNeedsAFileItCanWriteAndExcludesTheSimulatorFromAReplay) {
  CtlRun run;
  // The parent folders do not exist, so the recording file cannot be created and the command
  // fails.
  const CtlOutput unwritable = run.run({"list", "--record", File("no/such/folder/x.rec")});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.err.find("cannot write the recording"), std::string::npos) << unwritable.err;

  run.environment["DOVOD_REPLAY"] = File("any.rec");
  const CtlOutput both = run.run({"list"});
  // Status 2 sets this refusal apart from the status 1 of the failed runs above.
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("DOVOD_SIMULATE and DOVOD_REPLAY exclude each other"), std::string::npos) << both.err;
}

}  // namespace
}  // namespace vorn::testing
