// The recording's text form: every event survives being written and read back, and a file that is
// truncated, reordered, of another version or hostile is refused with the line that broke it.

#include <gtest/gtest.h>

#include <string>

#include "app/recording/RecordingFormat.h"

namespace vorn::recording {
namespace {

// A small valid recording: a device listed, opened, one request and its reply, the end.
const std::string kValid =
    "dovod-recording 1\n"
    "0 bus combiner=0\n"
    "5 device 1 path=sim/kbd name=Vorn%20Keyboard key=sim/kbd pid=b3f1 bus=0 slot=0 index=0 timeout=60 "
    "transport=0 receiver=0 pieces=2 expected=2 length=20\n"
    "9 list ok 1\n"
    "12 open 1 ok\n"
    "20 write 1 10ff0010\n"
    "21 written 1 ok\n"
    "40 read 1 20 11ff00100400\n"
    "50 end\n";

// Returns an empty string when the text parses, otherwise the described error.
std::string Error(const std::string& text) {
  RecordingError error;
  if (ParseRecording(text, &error)) return "";
  return Describe(error);
}

// Replaces only the first match and returns the text unchanged when there is none, so a typo in a
// case would leave kValid intact.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(RecordingFormat, EveryEventSurvivesWritingAndReading) {
  // Holds one event for each of the first sixteen kind values, all on device 7, with times 0, 100,
  // ..., 1500 so that time never goes backwards.
  std::vector<RecordedEvent> events(16);
  for (int k = 0; k < 16; ++k) {
    events[k].kind = static_cast<EventKind>(k);
    events[k].time_us = 100u * static_cast<unsigned>(k);
    events[k].device = 7;
  }
  events[0].ok = true;
  events[0].value = 12;
  DeviceAttributes& a = events[1].attributes;
  // The path carries backslashes, &, =, % and a space, and the name carries UTF-8 bytes, a control
  // byte and 0xff. All of them must come back unchanged through the %-escaping.
  a.path = "\\\\?\\hid#vid_3a7c&pid=c510 %x";
  a.name = std::string("caf\xc3\xa9 \x01\xff", 8);
  a.combine_key = "";
  a.pid = 0xC510;
  // bus_type -1 checks that a negative attribute survives.
  a.bus_type = -1;
  a.command_timeout_ms = 60;
  a.report_length = 64;
  events[2].ok = false;
  events[2].code = 42;
  // 4294967295 is the largest unsigned 32-bit value.
  events[2].system_error = 4294967295ul;
  events[7].ok = true;
  events[8].ok = false;
  events[8].code = 70;
  events[10].report = {0x10, 0xFF, 0x00, 0x1A};
  events[11].ok = false;
  events[11].code = 40;
  events[11].system_error = 1167;
  events[12].report = {};
  // An empty report with a length of 20 must come back as an empty report, with its relayed flag
  // kept.
  events[12].length = 20;
  events[12].relayed = true;
  events[12].system_error = 5;
  events[13].ok = false;
  // 2147483647 is the largest signed 32-bit value.
  events[14].value = 2147483647;

  std::string text = HeaderLine() + "\n";
  for (const RecordedEvent& e : events) text += FormatEvent(e) + "\n";
  RecordingError error;
  const std::optional<Recording> read = ParseRecording(text, &error);
  ASSERT_TRUE(read) << Describe(error) << "\n" << text;
  ASSERT_EQ(read->events.size(), events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(FormatEvent(events[i]));
    const RecordedEvent& e = events[i];
    const RecordedEvent& r = read->events[i];
    EXPECT_EQ(r.kind, e.kind);
    EXPECT_EQ(r.time_us, e.time_us);
    EXPECT_EQ(FormatEvent(r), FormatEvent(e));
    EXPECT_EQ(r.line, i + 2);
  }
  // The attributes given in events[1] are read back into the devices map under id 7.
  EXPECT_EQ(read->devices.at(7), a);
  EXPECT_EQ(read->events[12].report, dovod::Bytes{});
  EXPECT_TRUE(read->events[12].relayed);
  EXPECT_EQ(read->events[2].system_error, 4294967295ul);
}

TEST(RecordingFormat, AcceptsCommentsBlankLinesAndWindowsLineEnds) {
  // A comment, a blank line and a CRLF ending are all inserted at the list line.
  std::string text = Replace(kValid, "9 list ok 1\n", "# listed\n\n9 list ok 1\r\n");
  EXPECT_EQ(Error(text), "");
}

struct BadFile {
  const char* name;
  std::string text;
  const char* message;
};

TEST(RecordingFormat, RefusesBadFilesWithTheLineThatBrokeARule) {
  const std::string huge_line = "30 write 1 " + std::string(4100, 'a') + "\n";
  // kValid's lines are: 1 header, 2 bus, 3 device, 4 list, 5 open, 6 write, 7 written, 8 read, 9
  // end. Each case breaks one rule and expects the line it names. For example, report-too-long has
  // 2050 hex digits, which is 1025 bytes and one over the bound. Truncated-in-a-line drops 20
  // characters, which ends the text inside the read line.
  const BadFile cases[] = {
      {"empty", "", "empty file"},
      {"not a recording", "hello\n", "line 1: not a recording"},
      {"wrong version", Replace(kValid, "dovod-recording 1", "dovod-recording 2"), "line 1: recording version 2 is not supported"},
      {"truncated in a line", kValid.substr(0, kValid.size() - 20), "truncated: the last line has no line end"},
      {"truncated between lines", kValid.substr(0, kValid.find("40 read")), "truncated: the recording has no end line"},
      {"reordered times", Replace(kValid, "21 written", "2 written"), "line 7: time goes backwards"},
      {"reply before its device", Replace(kValid, "0 bus combiner=0\n", "0 bus combiner=0\n0 read 1 20 00\n"), "line 3: device 1 used before"},
      {"outcome before its write", Replace(Replace(kValid, "20 write 1 10ff0010", "20 written 1 ok"), "21 written 1 ok", "21 write 1 10ff0010"), "line 6: an outcome without its write"},
      {"two writes without an outcome", Replace(kValid, "21 written 1 ok", "21 write 1 10ff0010"), "line 7: a write before the outcome"},
      {"bus not first", Replace(kValid, "0 bus combiner=0\n", ""), "line 2: the recording must start with its bus line"},
      {"line after the end", kValid + "60 read 1 20 00\n", "line 10: a line after the end"},
      {"over-long line", Replace(kValid, "20 write 1 10ff0010\n", huge_line), "line 6: line longer than 4096"},
      {"odd hex", Replace(kValid, "10ff0010", "10ff001"), "line 6: hexadecimal report of odd length"},
      {"bad hex digit", Replace(kValid, "11ff00100400", "11ff0g100400"), "line 8: bad hexadecimal digit"},
      {"report too long", Replace(kValid, "10ff0010", std::string(2050, '0')), "report longer than 1024 bytes"},
      {"control character", Replace(kValid, "Vorn%20Keyboard", "Vorn\x1b[2JKeyboard"), "line 3: a character that is not printable"},
      {"bad escape", Replace(kValid, "Vorn%20Keyboard", "Vorn%2"), "line 3: cut %-escape"},
      {"huge device id", Replace(kValid, "12 open 1 ok", "12 open 99999999999 ok"), "line 5: number out of range"},
      {"device id zero", Replace(kValid, "12 open 1 ok", "12 open 0 ok"), "line 5: device id 0"},
      {"time past the bound", Replace(kValid, "50 end", "999999999999999 end"), "line 9: number out of range"},
      {"negative time", Replace(kValid, "50 end", "-50 end"), "line 9: bad number"},
      {"unknown event", Replace(kValid, "12 open 1 ok", "12 format 1 c:"), "line 5: unknown event"},
      {"unknown attribute", Replace(kValid, "length=20", "length=20 colour=red"), "line 3: unknown attribute"},
      {"attribute twice", Replace(kValid, "length=20", "length=20 length=64"), "line 3: attribute given twice"},
      {"device without a path", Replace(kValid, "path=sim/kbd ", ""), "line 3: device without a path"},
      {"extra field", Replace(kValid, "12 open 1 ok", "12 open 1 ok please"), "line 5: unexpected field"},
      {"missing field", Replace(kValid, "12 open 1 ok", "12 open 1"), "line 5: a field is missing"},
      {"double space", Replace(kValid, "12 open 1 ok", "12 open  1 ok"), "line 5: bad number"},
      {"listed device never declared", Replace(kValid, "9 list ok 1", "9 list ok 1 2"), "line 4: device 2 used before"},
      {"text too long", Replace(kValid, "name=Vorn%20Keyboard", "name=" + std::string(1100, 'n')), "line 3: text longer than"},
  };
  // Each error is matched as a substring, so a message may carry more text than what is checked.
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string error = Error(c.text);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(RecordingFormat, RefusesMoreThanItsBoundsWithoutReadingOn) {
  // One event more than a recording may hold, and a file past the size bound.
  std::string many = "dovod-recording 1\n0 bus combiner=0\n";
  many.reserve(kMaxEvents * 9);
  // kMaxEvents power events plus the end line make one event too many.
  for (std::size_t i = 0; i < kMaxEvents; ++i) many += "1 power resume\n";
  EXPECT_NE(Error(many + "1 end\n").find("more than " + std::to_string(kMaxEvents) + " events"), std::string::npos);
  // The text is one byte past the size bound and has no line end at all. The size message is
  // expected, so the size is checked before any line is read.
  std::string large(kMaxFileBytes + 1, '#');
  EXPECT_NE(Error(large).find("larger than 64 MiB"), std::string::npos);
}

}  // namespace
}  // namespace vorn::recording
