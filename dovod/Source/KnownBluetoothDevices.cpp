/*
 * Reads and writes the list of known Bluetooth devices as a small XML document through the
 * private-file helpers. parse limits the size and depth before rapidxml sees the text, and rejects
 * the whole document if any entry lacks a path or has a malformed pid. format writes the same
 * shape back, with the pid in the hex form that parse accepts. read turns every failure into an
 * empty list, and write replaces the file as a whole.
 */
#include "Source/KnownBluetoothDevices.h"

#include <rapidxml.hpp>
#include <rapidxml_print.hpp>

#include <charconv>
#include <iterator>
#include <vector>

#include "core/XmlDepth.h"
#include "platform/PrivateFile.h"

namespace dovod {
namespace {

// "devices" holding "device": two levels, with room for nothing deeper.
constexpr int kMaxDepth = 2;

std::string_view value_of(const rapidxml::xml_attribute<>* attribute) {
  // A missing attribute reads as empty. The value's length comes from value_size rather than from
  // a terminator.
  return attribute ? std::string_view(attribute->value(), attribute->value_size()) : std::string_view();
}

std::optional<unsigned> parse_pid(std::string_view text) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  auto [rest, error] = std::from_chars(text.data(), end, value, 16);
  // Accepts 1 to 4 hex digits filling the whole text: "c33f" gives 0xC33F, while "0x12", "12345",
  // "-1" and "" are all refused.
  if (text.empty() || text.size() > 4 || error != std::errc() || rest != end) return std::nullopt;
  return value;
}

std::string format_pid(unsigned pid) {
  char buffer[8];
  // Only the low 16 bits are written, in lower-case hex without padding. 0x0C33 becomes "c33",
  // which parse_pid reads back as the same value, and 8 bytes hold the 4 digits at most.
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, pid & 0xFFFF, 16);
  return std::string(buffer, end);
}

}  // namespace

std::optional<KnownBluetoothDevices> KnownBluetoothDevicesFile::parse(std::string_view text) {
  // The size is checked before the text is copied.
  if (text.size() > kMaxSize) return std::nullopt;
  std::vector<char> buffer(text.begin(), text.end());
  // rapidxml parses in place and needs a terminated buffer; the parsed nodes point into it, so it
  // must outlive document.
  buffer.push_back('\0');
  if (!xml_shallow_enough(buffer.data(), kMaxDepth)) return std::nullopt;
  rapidxml::xml_document<> document;
  try {
    document.parse<rapidxml::parse_default>(buffer.data());
  } catch (const rapidxml::parse_error&) {
    return std::nullopt;
  }
  const auto* root = document.first_node("devices");
  if (!root) return std::nullopt;
  KnownBluetoothDevices devices;
  for (const auto* node = root->first_node("device"); node; node = node->next_sibling("device")) {
    KnownBluetoothDevice device;
    device.path = std::string(value_of(node->first_attribute("path")));
    const auto pid = parse_pid(value_of(node->first_attribute("pid")));
    // One bad entry makes the whole file fail, not just that entry.
    if (device.path.empty() || !pid) return std::nullopt;
    device.pid = *pid;
    device.name = std::string(value_of(node->first_attribute("name")));
    device.radio = std::string(value_of(node->first_attribute("radio")));
    device.interface_kind = std::string(value_of(node->first_attribute("interface")));
    // emplace leaves an existing entry alone, so the first device listed for a path wins.
    devices.emplace(device.path, std::move(device));
  }
  return devices;
}

std::string KnownBluetoothDevicesFile::format(const KnownBluetoothDevices& devices) {
  rapidxml::xml_document<> document;
  auto* declaration = document.allocate_node(rapidxml::node_declaration);
  declaration->append_attribute(document.allocate_attribute("version", "1.0"));
  declaration->append_attribute(document.allocate_attribute("encoding", "utf-8"));
  document.append_node(declaration);
  auto* root = document.allocate_node(rapidxml::node_element, "devices");
  // Copies each value, with its terminator, into the document's pool, because rapidxml keeps only
  // pointers and temporaries such as format_pid's result die before printing.
  auto text = [&](const std::string& value) { return document.allocate_string(value.c_str(), value.size() + 1); };
  // The map is ordered, so the entries come out sorted by path.
  for (const auto& [path, device] : devices) {
    auto* node = document.allocate_node(rapidxml::node_element, "device");
    node->append_attribute(document.allocate_attribute("path", text(device.path)));
    node->append_attribute(document.allocate_attribute("pid", text(format_pid(device.pid))));
    node->append_attribute(document.allocate_attribute("name", text(device.name)));
    node->append_attribute(document.allocate_attribute("radio", text(device.radio)));
    node->append_attribute(document.allocate_attribute("interface", text(device.interface_kind)));
    root->append_node(node);
  }
  document.append_node(root);
  std::string out;
  rapidxml::print(std::back_inserter(out), document);
  return out;
}

KnownBluetoothDevices KnownBluetoothDevicesFile::read(const std::string& file) {
  std::optional<std::string> text = platform::PrivateFile::read(file, kMaxSize);
  if (!text) return {};
  // A file that is missing or does not parse gives an empty list.
  return parse(*text).value_or(KnownBluetoothDevices{});
}

bool KnownBluetoothDevicesFile::write(const std::string& file, const KnownBluetoothDevices& devices) {
  // The whole list is formatted and the file is replaced as one unit.
  return platform::PrivateFile::replace(file, format(devices));
}

}  // namespace dovod
