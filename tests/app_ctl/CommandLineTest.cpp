#include <gtest/gtest.h>

#include "app/ctl/CommandLine.h"

namespace vorn::ctl {
namespace {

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
    SCOPED_TRACE(c.tokens.front());
    EXPECT_EQ(line.error, "");
    EXPECT_EQ(line.command, c.command);
    EXPECT_EQ(line.json, c.json);
    EXPECT_EQ(line.force, c.force);
    EXPECT_EQ(line.device, c.device);
  }
}

struct BadLine {
  std::vector<std::string> tokens;
  std::string message_part;
};

TEST(CtlCommandLine, RefusesBadUsageWithAClearMessage) {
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
  };
  for (const BadLine& c : cases) {
    const CommandLine line = ParseCommandLine(c.tokens);
    SCOPED_TRACE(c.message_part);
    EXPECT_NE(line.error.find(c.message_part), std::string::npos) << line.error;
    // The message never carries the token's control characters to the terminal.
    for (char ch : line.error) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20);
  }
}

TEST(CtlCommandLine, QuotesOnlyTheStartOfALongUnknownToken) {
  const CommandLine line = ParseCommandLine({std::string(kMaxTokenLength, 'z')});
  EXPECT_NE(line.error.find("unknown command"), std::string::npos);
  EXPECT_LT(line.error.size(), 100u);
  EXPECT_NE(line.error.find("...\""), std::string::npos);
}

TEST(CtlCommandLine, KeepsTheJsonRequestOfABadLine) {
  const CommandLine line = ParseCommandLine({"info", "--json"});
  EXPECT_FALSE(line.error.empty());
  EXPECT_TRUE(line.json);
  EXPECT_EQ(line.command, Command::kInfo);
}

}  // namespace
}  // namespace vorn::ctl
