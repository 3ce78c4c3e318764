/*
 * Implements ParseJson with a recursive-descent Reader that moves one position index through the
 * text. It fills a JsonValue tree and returns false at the first thing it refuses. Document
 * requires that only white space follows the value. Value dispatches on the first character to
 * Object, Array, String, the three literals or Number, and fails past 64 levels of nesting.
 * Numbers are integers only, and objects with a repeated key are refused.
 */
#include "JsonCheck.h"

#include <cstdlib>

namespace vorn::testing {
namespace {

class Reader {
 public:
  // Only a reference to text is kept, so the string must outlive the Reader.
  explicit Reader(const std::string& text) : text_(text) {}

  bool Document(JsonValue& value) {
    if (!Value(value, 0)) return false;
    Space();
    return pos_ == text_.size();
  }

 private:
  void Space() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == '\r' || text_[pos_] == '\t'))
      ++pos_;
  }
  bool Literal(const char* word) {
    const std::string w(word);
    // compare with a count running past the end compares only what is left, so a word cut short by
    // the end of the text fails instead of reading beyond it.
    if (text_.compare(pos_, w.size(), w) != 0) return false;
    pos_ += w.size();
    return true;
  }
  bool Value(JsonValue& value, int depth) {
    if (depth > 64) return false;
    Space();
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_];
    if (c == '{') return Object(value, depth);
    if (c == '[') return Array(value, depth);
    if (c == '"') {
      value.type = JsonValue::Type::String;
      return String(value.string);
    }
    if (Literal("true")) {
      value.type = JsonValue::Type::Bool;
      value.boolean = true;
      return true;
    }
    if (Literal("false")) {
      value.type = JsonValue::Type::Bool;
      // boolean already defaults to false, so only the type is set.
      return true;
    }
    // Null is the default type, so nothing needs setting.
    if (Literal("null")) return true;
    return Number(value);
  }
  bool Number(JsonValue& value) {
    const std::size_t start = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    const std::size_t digits = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    // Fails when there are no digits, or when a leading zero is followed by more digits: "01"
    // fails, while "0" and "-0" pass.
    if (pos_ == digits || (text_[digits] == '0' && pos_ - digits > 1)) return false;
    value.type = JsonValue::Type::Number;
    // Only the sign and digits reach strtod. A following '.' stays unread and fails in the caller,
    // for example "1.5" at the top level fails in Document.
    value.number = std::strtod(text_.substr(start, pos_ - start).c_str(), nullptr);
    return true;
  }
  bool String(std::string& out) {
    // Skips the opening quote, which the caller has already checked.
    ++pos_;
    while (pos_ < text_.size()) {
      const unsigned char c = static_cast<unsigned char>(text_[pos_++]);
      if (c == '"') return true;
      // Raw control bytes inside a string are refused; they must come escaped.
      if (c < 0x20) return false;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (pos_ >= text_.size()) return false;
      const char e = text_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          if (pos_ + 4 > text_.size()) return false;
          const std::string hex = text_.substr(pos_, 4);
          char* end = nullptr;
          const unsigned long code = std::strtoul(hex.c_str(), &end, 16);
          // All four characters must be hex; strtoul stopping early, as on "12g4", fails.
          if (end != hex.c_str() + 4) return false;
          pos_ += 4;
          // Enough for the tests: code points below U+0800 as UTF-8, the rest as U+FFFD.
          if (code < 0x80) {
            out += static_cast<char>(code);
          } else if (code < 0x800) {
            // Example: U+00E9 gives 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | 0x29 = 0xA9.
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
          } else {
            out += "\xEF\xBF\xBD";
          }
          break;
        }
        default: return false;
      }
    }
    // The text ended before the closing quote.
    return false;
  }
  bool Array(JsonValue& value, int depth) {
    value.type = JsonValue::Type::Array;
    ++pos_;
    Space();
    // An empty array closes at once. Otherwise comma-separated elements follow, and a comma just
    // before ] fails because Value then meets the bracket.
    if (pos_ < text_.size() && text_[pos_] == ']') return ++pos_, true;
    for (;;) {
      JsonValue element;
      if (!Value(element, depth + 1)) return false;
      value.array.push_back(std::move(element));
      Space();
      if (pos_ >= text_.size()) return false;
      if (text_[pos_] == ']') return ++pos_, true;
      if (text_[pos_++] != ',') return false;
    }
  }
  bool Object(JsonValue& value, int depth) {
    value.type = JsonValue::Type::Object;
    ++pos_;
    Space();
    // An empty object closes at once; after that each member must begin with a quoted key.
    if (pos_ < text_.size() && text_[pos_] == '}') return ++pos_, true;
    for (;;) {
      Space();
      if (pos_ >= text_.size() || text_[pos_] != '"') return false;
      std::string key;
      if (!String(key)) return false;
      if (value.object.count(key)) return false;  // dovodctl never repeats a member
      Space();
      if (pos_ >= text_.size() || text_[pos_++] != ':') return false;
      JsonValue member;
      if (!Value(member, depth + 1)) return false;
      value.object.emplace(std::move(key), std::move(member));
      Space();
      if (pos_ >= text_.size()) return false;
      if (text_[pos_] == '}') return ++pos_, true;
      if (text_[pos_++] != ',') return false;
    }
  }

  const std::string& text_;
  std::size_t pos_ = 0;
};

}  // namespace

// A static null is returned for non-objects and missing keys, so chained lookups stay valid
// references and simply end at a null value.
const JsonValue& JsonValue::operator[](const std::string& key) const {
  static const JsonValue kNull;
  if (type != Type::Object) return kNull;
  auto it = object.find(key);
  return it == object.end() ? kNull : it->second;
}

std::optional<JsonValue> ParseJson(const std::string& text) {
  JsonValue value;
  if (!Reader(text).Document(value)) return std::nullopt;
  return value;
}

}  // namespace vorn::testing
