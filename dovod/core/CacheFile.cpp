/*
 * Converts cache contents (the fw and path strings plus pairs of request and reply bytes) to and
 * from an XML document. The document has a cache root element and one command element per pair,
 * with the bytes written as hex. parse checks size and nesting depth before handing the text to
 * rapidxml, and fails as a whole on any bad command. format builds the same shape with rapidxml
 * and prints it. read and write wrap these around the private-file read, capped at kMaxSize, and
 * replace.
 */
#include "core/CacheFile.h"

#include <rapidxml.hpp>
#include <rapidxml_print.hpp>

#include <iterator>
#include <vector>

#include "core/XmlDepth.h"
#include "platform/PrivateFile.h"

namespace dovod {
namespace {

// Our documents are two levels deep; the parser recurses once per level, so deeper input is
// refused before it could use up the stack.
constexpr int kMaxDepth = 8;

// Each byte becomes two uppercase digits, high nibble first, so 0x3C gives "3C" and the text is
// always twice the byte count.
std::string to_hex(const Bytes& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (Byte b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Accepts either case, so "0aFF" gives {0x0A, 0xFF}. Empty text, odd length or any non-hex
// character gives nullopt.
std::optional<Bytes> from_hex(std::string_view text) {
  if (text.empty() || text.size() % 2 != 0) return std::nullopt;
  Bytes bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int high = hex_digit(text[i]), low = hex_digit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<Byte>(high << 4 | low));
  }
  return bytes;
}

// A missing attribute reads as an empty view. from_hex rejects that for commands, while fw and
// path simply become empty strings.
std::string_view value_of(const rapidxml::xml_attribute<>* attribute) {
  return attribute ? std::string_view(attribute->value(), attribute->value_size()) : std::string_view();
}

}  // namespace

std::optional<CacheContents> CacheFile::parse(std::string_view text) {
  if (text.size() > kMaxSize) return std::nullopt;
  // rapidxml parses in place and needs a writable, zero-terminated buffer, so the caller's text is
  // copied first.
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  if (!xml_shallow_enough(buffer.data(), kMaxDepth)) return std::nullopt;
  rapidxml::xml_document<> document;
  try {
    document.parse<rapidxml::parse_default>(buffer.data());
  } catch (const rapidxml::parse_error&) {
    return std::nullopt;
  }
  // Only the first cache element is read; its other children that are not command elements are
  // ignored.
  const auto* root = document.first_node("cache");
  if (!root) return std::nullopt;
  CacheContents contents;
  contents.fw = std::string(value_of(root->first_attribute("fw")));
  contents.path = std::string(value_of(root->first_attribute("path")));
  for (const auto* node = root->first_node("command"); node; node = node->next_sibling("command")) {
    auto request = from_hex(value_of(node->first_attribute("cmd")));
    auto reply = from_hex(value_of(node->first_attribute("rsp")));
    // A single unreadable command discards the whole file rather than keeping the readable ones.
    if (!request || !reply) return std::nullopt;
    contents.commands.emplace(std::move(*request), std::move(*reply));
  }
  return contents;
}

std::string CacheFile::format(const CacheContents& contents) {
  rapidxml::xml_document<> document;
  auto* declaration = document.allocate_node(rapidxml::node_declaration);
  declaration->append_attribute(document.allocate_attribute("version", "1.0"));
  declaration->append_attribute(document.allocate_attribute("encoding", "utf-8"));
  document.append_node(declaration);
  auto* root = document.allocate_node(rapidxml::node_element, "cache");
  // rapidxml stores pointers, not copies, so each value is copied into the document's pool with
  // its terminator. Without this, the temporary to_hex strings would be gone before printing.
  auto text = [&](const std::string& value) { return document.allocate_string(value.c_str(), value.size() + 1); };
  root->append_attribute(document.allocate_attribute("fw", text(contents.fw)));
  root->append_attribute(document.allocate_attribute("path", text(contents.path)));
  for (const auto& [request, reply] : contents.commands) {
    auto* node = document.allocate_node(rapidxml::node_element, "command");
    node->append_attribute(document.allocate_attribute("cmd", text(to_hex(request))));
    node->append_attribute(document.allocate_attribute("rsp", text(to_hex(reply))));
    root->append_node(node);
  }
  document.append_node(root);
  std::string out;
  rapidxml::print(std::back_inserter(out), document);
  return out;
}

std::optional<CacheContents> CacheFile::read(const std::string& file) {
  // kMaxSize is passed as the read limit; any failure of the read yields nullopt without parsing.
  std::optional<std::string> text = platform::PrivateFile::read(file, kMaxSize);
  if (!text) return std::nullopt;
  return parse(*text);
}

bool CacheFile::write(const std::string& file, const CacheContents& contents) {
  return platform::PrivateFile::replace(file, format(contents));
}

}  // namespace dovod
