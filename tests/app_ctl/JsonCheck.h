#pragma once
// A tiny strict JSON reader for the tests: it parses a whole document into a tree, or fails, so a
// test can check both that dovodctl wrote valid JSON and what it holds.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorn::testing {

struct JsonValue {
  enum class Type { Null, Bool, Number, String, Array, Object } type = Type::Null;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<JsonValue> array;
  std::map<std::string, JsonValue> object;

  // The member `key` of an object; a null value when absent (so chains stay short in tests).
  const JsonValue& operator[](const std::string& key) const;
  bool has(const std::string& key) const { return type == Type::Object && object.count(key) != 0; }
};

// The document in `text` (surrounding white space allowed), or nothing when it is not valid JSON.
std::optional<JsonValue> ParseJson(const std::string& text);

}  // namespace vorn::testing
