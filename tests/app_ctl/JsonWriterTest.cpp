#include <gtest/gtest.h>

#include "JsonCheck.h"
#include "app/ctl/JsonWriter.h"

namespace vorn::ctl {
namespace {

TEST(CtlJsonWriter, EscapesWhatJsonRequires) {
  const struct {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"plain", "\"plain\""},
      {"", "\"\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"a\nb\rc\td", "\"a\\nb\\rc\\td\""},
      {std::string("nul\0end", 7), "\"nul\\u0000end\""},
      {"\x1b[2J\x7f", "\"\\u001b[2J\\u007f\""},
      {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},  // valid UTF-8 passes
      {"bad \xff end", "\"bad \\ufffd end\""},
      {"cut \xe2\x82", "\"cut \\ufffd\\ufffd\""},             // a sequence cut short
      {"overlong \xc0\xaf", "\"overlong \\ufffd\\ufffd\""},  // an overlong slash
      {"surrogate \xed\xa0\x80", "\"surrogate \\ufffd\\ufffd\\ufffd\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JsonQuoted(c.text), c.quoted);
    EXPECT_TRUE(testing::ParseJson(JsonQuoted(c.text))) << JsonQuoted(c.text);
  }
}

TEST(CtlJsonWriter, PlacesCommasBetweenMembersAndElementsAtEveryDepth) {
  // No call here asks for a separator, so the expected text shows the writer tracking whether a
  // comma is due in each open object and array.
  JsonWriter json;
  json.BeginObject();
  json.Key("a");
  json.Number(-5);
  json.Key("list");
  json.BeginArray();
  json.BeginObject();
  json.EndObject();
  json.BeginArray();
  json.EndArray();
  json.Bool(true);
  json.Null();
  json.String("x");
  json.EndArray();
  json.Key("empty");
  json.BeginArray();
  json.EndArray();
  json.EndObject();
  EXPECT_EQ(json.text(), R"({"a":-5,"list":[{},[],true,null,"x"],"empty":[]})");
  const auto parsed = testing::ParseJson(json.text());
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)["list"].array.size(), 5u);
}

TEST(CtlJsonWriter, TheCheckerRefusesWhatIsNotJson) {
  // Each text breaks one rule: empty, unclosed, trailing comma, missing comma, missing colon, raw
  // control byte, leading zero, repeated key, and trailing text.
  for (const char* text : {"", "{", "{\"a\":1,}", "[1 2]", "{\"a\" 1}", "\"\x01\"", "01", "{\"a\":1,\"a\":2}", "[]x"}) {
    EXPECT_FALSE(testing::ParseJson(text)) << text;
  }
}

}  // namespace
}  // namespace vorn::ctl
