/*
 * Unit tests for ParseCommandLine, which turns argument tokens into a CommandLine with command,
 * json, force, device and record fields plus an error text. Good lines are checked field by field,
 * with an empty error. Bad lines only need a fragment of their message, and every message is
 * checked for control characters. Options may stand before or after the command. Recording comes
 * either as a leading record FILE -- prefix or as a --record FILE option.
 */
#include <gtest/gtest.h>

#include "app/ctl/CommandLine.h"

namespace vorn::ctl {
namespace {

// One accepted line and the fields it must parse to; device stays empty when none is given.
struct GoodLine {
  std::vector<std::string> tokens;
  Command command;
  bool json;
  bool force;
  std::string device;
};

TEST(CtlCommandLine, AcceptsEveryCommandWithOptionsAnywhere) {
  const GoodLine cases[] = {
      {{"list"}, Command::kList, false, false, ""},
      {{"--json", "list"}, Command::kList, true, false, ""},
      {{"list", "--json"}, Command::kList, true, false, ""},
      {{"info", "2"}, Command::kInfo, false, false, "2"},
      {{"info", "--json", "sim/vorn-receiver:0"}, Command::kInfo, true, false, "sim/vorn-receiver:0"},
      {{"info", "\\\\?\\hid#vid_3a7c"}, Command::kInfo, false, false, "\\\\?\\hid#vid_3a7c"},
      {{"update"}, Command::kUpdate, false, false, ""},
      {{"--force", "update", "--json", "2"}, Command::kUpdate, true, true, "2"},
      {{"help"}, Command::kHelp, false, false, ""},
      {{"--help"}, Command::kHelp, false, false, ""},
  };
  for (const GoodLine& c : cases) {
    const CommandLine line = ParseCommandLine(c.tokens);
    // The first token names the failing row in the test output.
    SCOPED_TRACE(c.tokens.front());
    EXPECT_EQ(line.error, "");
    EXPECT_EQ(line.command, c.command);
    EXPECT_EQ(line.json, c.json);
    EXPECT_EQ(line.force, c.force);
    EXPECT_EQ(line.device, c.device);
  }
}

TEST(CtlCommandLine, RecordsAnyCommandByPrefixOrOption) {
  const struct {
    std::vector<std::string> tokens;
    Command command;
    bool json;
    std::string device;
  } cases[] = {
      {{"record", "out.rec", "--", "update", "--json"}, Command::kUpdate, true, ""},
      {{"--json", "record", "out.rec", "--", "list"}, Command::kNone, true, ""},
      {{"info", "--record", "out.rec", "2"}, Command::kInfo, false, "2"},
      {{"--record", "out.rec", "list"}, Command::kList, false, ""},
      {{"info", "record"}, Command::kInfo, false, "record"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tokens.front() + " " + c.tokens.back());
    const CommandLine line = ParseCommandLine(c.tokens);
    // kNone marks the one row expected to fail; json is still set from the option read before the
    // error.
    if (c.command == Command::kNone) {
      // The prefix form stands first, before any option.
      EXPECT_NE(line.error, "");
      EXPECT_TRUE(line.json);
      continue;
    }
    EXPECT_EQ(line.error, "");
    EXPECT_EQ(line.command, c.command);
    EXPECT_EQ(line.json, c.json);
    EXPECT_EQ(line.device, c.device);
    // The last row uses record as a DEVICE after info, so no recording file is set and record
    // stays empty.
    EXPECT_EQ(line.record, c.device == "record" ? "" : "out.rec");
  }
}

struct BadLine {
  std::vector<std::string> tokens;
  std::string message_part;
};

TEST(CtlCommandLine, RefusesBadUsageWithAClearMessage) {
  // Rows cover counts, repeats, misplaced options, control characters, invalid UTF-8 and a token
  // one byte over kMaxTokenLength. The \x1b row expects the message to quote the escape byte in
  // written-out form rather than raw.
  const BadLine cases[] = {
      {{}, "no command"},
      {{"--json"}, "no command"},
      {{"lsit"}, "unknown command \"lsit\""},
      {{"list", "--verbose"}, "unknown option \"--verbose\""},
      {{"-x", "list"}, "unknown option \"-x\""},
      {{"list", "--json", "--json"}, "--json given twice"},
      {{"update", "--force", "--force"}, "--force given twice"},
      {{"list", "--force"}, "--force belongs to update only"},
      {{"list", "2"}, "unexpected argument \"2\""},
      {{"info"}, "info needs a DEVICE"},
      {{"info", "1", "2"}, "more than one DEVICE"},
      {{"info", ""}, "empty DEVICE"},
      {{"list", "list"}, "unexpected argument"},
      {{"info", "a\nb"}, "control characters"},
      {{"info", "\x1b[2J"}, "\"\\x1b[2J\""},
      {{"info", std::string("\xff\xfe", 2)}, "invalid text"},
      {{"info", std::string(kMaxTokenLength + 1, '1')}, "longer than"},
      {{"record"}, "record needs a FILE"},
      {{"record", "--", "list"}, "record needs a FILE"},
      {{"record", "out.rec", "list"}, "record needs -- between FILE and the command"},
      {{"record", "out.rec", "--"}, "no command"},
      {{"record", "a.rec", "--", "record", "b.rec", "--", "list"}, "record comes first"},
      {{"record", "a.rec", "--", "list", "--record", "b.rec"}, "--record given twice"},
      {{"list", "record", "a.rec"}, "unexpected argument"},
      {{"update", "--record"}, "--record needs a FILE"},
      {{"update", "--record", "--json"}, "--record needs a FILE"},
      {{"help", "--record", "a.rec"}, "help records nothing"},
  };
  for (const BadLine& c : cases) {
    const CommandLine line = ParseCommandLine(c.tokens);
    SCOPED_TRACE(c.message_part);
    // Streaming line.error shows the whole message when the fragment is missing.
    EXPECT_NE(line.error.find(c.message_part), std::string::npos) << line.error;
    // The message never carries the token's control characters to the terminal.
    for (char ch : line.error) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20);
  }
}

TEST(CtlCommandLine, QuotesOnlyTheStartOfALongUnknownToken) {
  // A token of exactly kMaxTokenLength passes the length check and reaches the unknown-command
  // path. There the quote is cut and closed with ... so the message stays under 100 bytes.
  const CommandLine line = ParseCommandLine({std::string(kMaxTokenLength, 'z')});
  EXPECT_NE(line.error.find("unknown command"), std::string::npos);
  EXPECT_LT(line.error.size(), 100u);
  EXPECT_NE(line.error.find("...\""), std::string::npos);
}

TEST(CtlCommandLine, KeepsTheJsonRequestOfABadLine) {
  // A bad line still keeps --json and the command it recognised, so the error can itself be
  // answered as JSON.
  const CommandLine line = ParseCommandLine({"info", "--json"});
  EXPECT_FALSE(line.error.empty());
  EXPECT_TRUE(line.json);
  EXPECT_EQ(line.command, Command::kInfo);
}

}  // namespace
}  // namespace vorn::ctl
