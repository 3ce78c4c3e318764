// dovodctl as a real process against the simulated keyboard: every command, as text and as JSON
// read back, and every exit status.

#include <gtest/gtest.h>

#include "CtlRun_linux.h"
#include "JsonCheck.h"

namespace vorn::testing {
namespace {

using Type = JsonValue::Type;

// Parses a run's stdout as one JSON document. On failure it records a failed expectation and
// returns a null value, so the lookups that follow give null values and fail their checks instead
// of crashing.
JsonValue Document(const CtlOutput& output) {
  std::optional<JsonValue> parsed = ParseJson(output.out);
  EXPECT_TRUE(parsed) << "not one JSON document: " << output.out;
  return parsed.value_or(JsonValue{});
}

// The members every document starts with, and that its result and status agree.
void ExpectEnvelope(const JsonValue& doc, const std::string& command, const std::string& result, int status) {
  EXPECT_EQ(doc["schema"].type, Type::Number);
  EXPECT_EQ(doc["schema"].number, 1);
  EXPECT_EQ(doc["command"].string, command);
  EXPECT_EQ(doc["result"].string, result);
  // The exit_code member must equal the status passed in, which the callers also expect as the
  // process's own exit status.
  EXPECT_EQ(doc["exit_code"].number, status);
}

// Every device object, receiver or keyboard, carries the same members with fixed types. Only
// receiver varies: null for a cable connection, or a number pointing at the receiver's index.
void ExpectDeviceShape(const JsonValue& device) {
  const struct {
    const char* key;
    Type type;
  } members[] = {{"index", Type::Number},        {"path", Type::String},     {"transport", Type::String},
                 {"vendor_id", Type::Number},    {"product_id", Type::Number}, {"product_name", Type::String},
                 {"name", Type::String},         {"kind", Type::String},     {"connected", Type::Bool},
                 {"mode", Type::String},         {"firmware_version", Type::String}, {"firmware", Type::Array},
                 {"slot", Type::Number}};
  for (const auto& m : members) {
    EXPECT_TRUE(device.has(m.key)) << m.key;
    EXPECT_EQ(device[m.key].type, m.type) << m.key;
  }
  EXPECT_TRUE(device.has("receiver"));
  EXPECT_TRUE(device["receiver"].type == Type::Null || device["receiver"].type == Type::Number);
  for (const JsonValue& e : device["firmware"].array) {
    EXPECT_EQ(e["entity"].type, Type::Number);
    EXPECT_EQ(e["type"].type, Type::Number);
    EXPECT_EQ(e["prefix"].type, Type::String);
    EXPECT_EQ(e["version"].type, Type::String);
    EXPECT_EQ(e["build"].type, Type::String);
    EXPECT_EQ(e["running"].type, Type::Bool);
  }
}

TEST(CtlProgram, ListShowsTheReceiverAndTheKeyboardBehindIt) {
  CtlRun run;
  // With the default "normal" simulation, a receiver is at index 1 and a keyboard at index 2. The
  // text form shows firmware as QRX 0501 build 0016, where JSON gives 5.1.16.
  const CtlOutput text = run.run({"list"});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("1: 3a7c:c510 receiver"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("2: 3a7c:b3f1 receiver \"Vorn Wireless Gaming Keyboard\" application 5.1.16, on receiver 1 slot 1"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("firmware 0: application QRX 0501 build 0016 (running)"), std::string::npos);
  EXPECT_NE(text.out.find("firmware 1: bootloader BOT"), std::string::npos);

  const CtlOutput json = run.run({"list", "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  const JsonValue doc = Document(json);
  ExpectEnvelope(doc, "list", "ok", 0);
  ASSERT_EQ(doc["devices"].array.size(), 2u);
  for (const JsonValue& device : doc["devices"].array) ExpectDeviceShape(device);
  const JsonValue& receiver = doc["devices"].array[0];
  const JsonValue& keyboard = doc["devices"].array[1];
  EXPECT_EQ(receiver["kind"].string, "receiver");
  EXPECT_EQ(keyboard["kind"].string, "device");
  EXPECT_EQ(keyboard["vendor_id"].number, 0x3A7C);
  EXPECT_EQ(keyboard["product_id"].number, 0xB3F1);
  EXPECT_EQ(keyboard["transport"].string, "receiver");
  // The keyboard points to its receiver by that receiver's index.
  EXPECT_EQ(keyboard["receiver"].number, receiver["index"].number);
  EXPECT_EQ(keyboard["mode"].string, "application");
  EXPECT_EQ(keyboard["firmware_version"].string, "5.1.16");
  ASSERT_EQ(keyboard["firmware"].array.size(), 2u);
  EXPECT_EQ(keyboard["firmware"].array[0]["prefix"].string, "QRX");
  EXPECT_TRUE(keyboard["firmware"].array[0]["running"].boolean);
}

TEST(CtlProgram, ListTellsACableFromAReceiverAndAKeyboardInItsBootloader) {
  CtlRun run;
  // With a cable attachment only the keyboard is listed, as a direct device without a receiver.
  run.environment["DOVOD_SIMULATE_ATTACH"] = "cable";
  JsonValue doc = Document(run.run({"--json", "list"}));
  ASSERT_EQ(doc["devices"].array.size(), 1u);
  EXPECT_EQ(doc["devices"].array[0]["transport"].string, "direct");
  EXPECT_EQ(doc["devices"].array[0]["receiver"].type, Type::Null);

  // The empty value drops the attach setting, so the default receiver layout returns for the
  // bootloader scenario.
  run.environment["DOVOD_SIMULATE_ATTACH"] = "";
  run.environment["DOVOD_SIMULATE"] = "in-bootloader";
  doc = Document(run.run({"--json", "list"}));
  ASSERT_EQ(doc["devices"].array.size(), 2u);
  EXPECT_EQ(doc["devices"].array[1]["mode"].string, "bootloader");
}

TEST(CtlProgram, InfoListsTheFeaturesOfTheDeviceByIndexOrPath) {
  CtlRun run;
  const CtlOutput text = run.run({"info", "2"});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("feature  5: 0x00c2 version 0"), std::string::npos) << text.out;

  // Both selectors must reach the same device, index 2.
  for (const std::string& selector : {std::string("2"), std::string("sim/vorn-receiver:0")}) {
    const CtlOutput json = run.run({"info", "--json", selector});
    EXPECT_EQ(json.status, 0) << json.err;
    const JsonValue doc = Document(json);
    ExpectEnvelope(doc, "info", "ok", 0);
    ExpectDeviceShape(doc["device"]);
    EXPECT_EQ(doc["device"]["index"].number, 2);
    ASSERT_EQ(doc["features"].type, Type::Array);
    bool dfu_control = false;
    for (const JsonValue& f : doc["features"].array) {
      for (const char* key : {"id", "index", "version"}) EXPECT_EQ(f[key].type, Type::Number) << key;
      for (const char* key : {"obsolete", "hidden", "engineering"}) EXPECT_EQ(f[key].type, Type::Bool) << key;
      if (f["id"].number == 0x00C2) dfu_control = true;
    }
    EXPECT_TRUE(dfu_control);
  }
}

TEST(CtlProgram, InfoOfNoSuchDeviceIsNoDevice) {
  CtlRun run;
  const CtlOutput text = run.run({"info", "9"});
  // Status 3 means no device. In text mode nothing goes to stdout and the message goes to stderr.
  EXPECT_EQ(text.status, 3);
  EXPECT_EQ(text.out, "");
  EXPECT_NE(text.err.find("no device 9"), std::string::npos);
  // --json placed after the device still applies.
  const CtlOutput json = run.run({"info", "no/such/path", "--json"});
  EXPECT_EQ(json.status, 3);
  const JsonValue doc = Document(json);
  ExpectEnvelope(doc, "info", "no-device", 3);
  EXPECT_EQ(doc["error"].type, Type::String);
}

struct UpdateCase {
  const char* scenario;
  std::vector<std::string> arguments;
  int status;
  const char* result;
  const char* last_state;
};

TEST(CtlProgram, UpdateEndsWithTheStatusOfItsOutcome) {
  // Each scenario maps to one outcome: 0 with updated, 4 with nothing-to-do, 1 with failed.
  // --force turns the up-to-date case into a full update.
  const UpdateCase cases[] = {
      {"normal", {"update", "--json"}, 0, "updated", "succeeded"},
      {"in-bootloader", {"update", "--json"}, 0, "updated", "succeeded"},
      {"up-to-date", {"update", "--json"}, 4, "nothing-to-do", "no-update-needed"},
      {"up-to-date", {"update", "--force", "--json", "2"}, 0, "updated", "succeeded"},
      {"bootloader-fails", {"--json", "update"}, 1, "failed", "failed"},
  };
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(c.scenario);
    // A fresh CtlRun per case gives each scenario its own folder and settings store.
    CtlRun run;
    run.environment["DOVOD_SIMULATE"] = c.scenario;
    const CtlOutput output = run.run(c.arguments);
    EXPECT_EQ(output.status, c.status) << output.err;
    const JsonValue doc = Document(output);
    ExpectEnvelope(doc, "update", c.result, c.status);
    EXPECT_EQ(doc["device"].string, "sim/vorn-receiver:0");
    ASSERT_FALSE(doc["states"].array.empty());
    for (const JsonValue& state : doc["states"].array) EXPECT_EQ(state.type, Type::String);
    EXPECT_EQ(doc["states"].array.back().string, c.last_state);
  }
}

// Without --json, and with stdout going to a file, states and progress are written as whole lines
// with no carriage returns.
TEST(CtlProgram, UpdateIntoAPipeWritesStatesAndProgressAsPlainLines) {
  CtlRun run;
  const CtlOutput output = run.run({"update"});
  EXPECT_EQ(output.status, 0) << output.err;
  EXPECT_EQ(output.out.find('\r'), std::string::npos);
  for (const char* line : {"state: update-available\n", "state: sending-first-image\n", "progress: 50%\n",
                           "state: sending-second-image\n", "progress: 100%\n", "state: succeeded\n"}) {
    EXPECT_NE(output.out.find(line), std::string::npos) << line << " in\n" << output.out;
  }
  // The first image must be reported before the second.
  EXPECT_LT(output.out.find("state: sending-first-image"), output.out.find("state: sending-second-image"));
  const std::string last = "the keyboard was updated\n";
  ASSERT_GE(output.out.size(), last.size());
  // The confirmation is the very last line of output.
  EXPECT_EQ(output.out.substr(output.out.size() - last.size()), last);
}

TEST(CtlProgram, UpdateOfADeviceThatIsNotTheKeyboardIsNoDevice) {
  CtlRun run;
  const CtlOutput missing = run.run({"update", "9"});
  EXPECT_EQ(missing.status, 3);
  EXPECT_NE(missing.err.find("no device 9"), std::string::npos);
  // Checked before anything starts: a keyboard in its bootloader would otherwise be mid-transfer.
  run.environment["DOVOD_SIMULATE"] = "in-bootloader";
  // Index 1 is the receiver, which update refuses as not a keyboard.
  const CtlOutput receiver = run.run({"update", "1", "--json"});
  EXPECT_EQ(receiver.status, 3);
  const JsonValue doc = Document(receiver);
  ExpectEnvelope(doc, "update", "no-device", 3);
  EXPECT_NE(doc["error"].string.find("not a keyboard"), std::string::npos);
  // A separate list run shows the keyboard of this scenario in bootloader mode, with BOT as its
  // first firmware entry.
  const JsonValue list = Document(run.run({"list", "--json"}));
  ASSERT_EQ(list["devices"].array.size(), 2u);
  EXPECT_EQ(list["devices"].array[1]["mode"].string, "bootloader");
  EXPECT_EQ(list["devices"].array[1]["firmware"].array[0]["prefix"].string, "BOT");
}

TEST(CtlProgram, UpdateWithoutAnyKeyboardIsNoDevice) {
  CtlRun run;
  // The simulated receiver without its keyboard would need a scenario of its own; with no simulation
  // and no hardware of ours on the machine, the library sees nothing.
  run.environment["DOVOD_SIMULATE"] = "";
  run.environment["DOVOD_SIMULATE_SCALE"] = "";
  const CtlOutput list = run.run({"list", "--json"});
  // The test only means something when nothing is found, so a machine with matching devices, or a
  // failed list, skips it.
  if (list.status != 0 || !Document(list)["devices"].array.empty()) {
    GTEST_SKIP() << "this machine has devices of the maker or no device buses";
  }
  const CtlOutput output = run.run({"update", "--json"});
  EXPECT_EQ(output.status, 3);
  ExpectEnvelope(Document(output), "update", "no-device", 3);
}

struct BadUsageCase {
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;
  const char* message;
};

TEST(CtlProgram, BadUsageIsStatusTwoWithAMessageAndRunsNothing) {
  // Each case runs twice, once as text and once with --json appended. Text mode must write nothing
  // to stdout and a message on stderr with no control byte except newline. JSON mode must report
  // bad-usage with the same message. Invalid environment values, an unknown scenario or a
  // non-numeric scale, count as bad usage too.
  const BadUsageCase cases[] = {
      {{}, {}, "no command"},
      {{"frobnicate"}, {}, "unknown command"},
      {{"list", "--all"}, {}, "unknown option"},
      {{"update", "--force", "--force"}, {}, "given twice"},
      {{"info", std::string(5000, '7')}, {}, "longer than"},
      {{"info", "\x1b]0;owned\x07"}, {}, "control characters"},
      {{"list"}, {{"DOVOD_SIMULATE", "no-such-scenario"}}, "unknown simulation scenario"},
      {{"update"}, {{"DOVOD_SIMULATE_SCALE", "fast"}}, "DOVOD_SIMULATE_SCALE"},
  };
  for (const BadUsageCase& c : cases) {
    SCOPED_TRACE(c.message);
    CtlRun run;
    // These entries are added on top of the sandbox environment the constructor set up.
    for (const auto& [name, value] : c.environment) run.environment[name] = value;
    const CtlOutput text = run.run(c.arguments);
    EXPECT_EQ(text.status, 2);
    EXPECT_EQ(text.out, "");
    EXPECT_NE(text.err.find(c.message), std::string::npos) << text.err;
    for (char ch : text.err) EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20);

    std::vector<std::string> with_json = c.arguments;
    with_json.push_back("--json");
    const CtlOutput json = run.run(with_json);
    EXPECT_EQ(json.status, 2);
    const JsonValue doc = Document(json);
    EXPECT_EQ(doc["result"].string, "bad-usage");
    EXPECT_EQ(doc["exit_code"].number, 2);
    EXPECT_NE(doc["error"].string.find(c.message), std::string::npos);
  }
}

TEST(CtlProgram, HelpPrintsTheUsage) {
  CtlRun run;
  const CtlOutput output = run.run({"help"});
  EXPECT_EQ(output.status, 0);
  // The usage must show the full form of update, with its options and optional DEVICE.
  EXPECT_NE(output.out.find("dovodctl [--json] update [--force] [DEVICE]"), std::string::npos);
}

}  // namespace
}  // namespace vorn::testing
