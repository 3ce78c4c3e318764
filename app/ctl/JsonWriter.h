#pragma once
// A small writer of one JSON document, by hand so that the command-line tool needs no library for
// it. Names and values are placed in the order they are given; commas between members and array
// elements are the writer's business. Strings are escaped as JSON requires: quotes, backslashes and
// control characters, and bytes that are not UTF-8 become U+FFFD, so whatever a device reports
// stays a valid document.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::ctl {

class JsonWriter {
 public:
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The name of the next member of the enclosing object.
  void Key(std::string_view name);
  void String(std::string_view text);
  void Number(std::int64_t value);
  void Bool(bool value);
  void Null();

  // The document so far; complete once every object and array opened was closed.
  const std::string& text() const { return out_; }

 private:
  void BeforeValue();

  std::string out_;
  // One entry per open object or array: whether it holds a member or element already.
  std::vector<bool> filled_;
  bool after_key_ = false;
};

// `text` as a JSON string literal, quotes included.
std::string JsonQuoted(std::string_view text);

}  // namespace vorn::ctl
