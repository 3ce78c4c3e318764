/*
 * Formats a DeviceSummary and a feature list as lines for a terminal, passing every string a
 * device reports through printable_text. A receiver's line leaves out mode, version and connection
 * state.
 */
#include "app/ctl/DeviceText.h"

#include <cstdio>

#include "dovod/PrintableText.h"

namespace vorn::ctl {
namespace {

std::string Hex4(unsigned value) {
  char text[16];
  // Masked to 16 bits, so always four digits: 0x12 gives "0012".
  std::snprintf(text, sizeof text, "%04x", value & 0xFFFFu);
  return text;
}

// Uses FirmwareEntity::type's numbering; any other type prints "other".
const char* EntityType(int type) {
  switch (type) {
    case 0: return "application";
    case 1: return "bootloader";
    default: return "other";
  }
}

}  // namespace

std::string DeviceText(const DeviceSummary& device) {
  // The device's own name is preferred, and product_name is used when it gave none. Example: `2:
  // 1234:5678 receiver "Keys" application, on receiver 1 slot 1`.
  std::string text = std::to_string(device.index) + ": " + Hex4(device.vendor_id) + ":" + Hex4(device.product_id) +
                     " " + (device.is_receiver ? "receiver" : device.transport) + " \"" +
                     dovod::printable_text(device.name.empty() ? device.product_name : device.name) + "\"";
  if (!device.is_receiver) {
    text += " " + device.mode;
    if (!device.firmware_version.empty()) text += " " + dovod::printable_text(device.firmware_version);
    if (!device.connected) text += " (not connected)";
  }
  if (device.receiver) {
    text += ", on receiver " + std::to_string(*device.receiver) + " slot " + std::to_string(device.slot);
  }
  text += "\n";
  for (const FirmwareEntity& e : device.firmware) {
    text += "   firmware " + std::to_string(e.entity) + ": " + EntityType(e.type) + " " + dovod::printable_text(e.prefix) +
            " " + dovod::printable_text(e.version) + " build " + dovod::printable_text(e.build) +
            (e.running ? " (running)" : "") + "\n";
  }
  text += "   path " + dovod::printable_text(device.path) + "\n";
  return text;
}

std::string FeaturesText(const std::vector<FeatureEntry>& features) {
  std::string text;
  for (const FeatureEntry& f : features) {
    char line[96];
    // The index is padded to two places and the id printed as four hex digits: index 3, id 5,
    // version 0 gives "   feature  3: 0x0005 version 0".
    std::snprintf(line, sizeof line, "   feature %2d: 0x%04x version %d", f.index, static_cast<unsigned>(f.id) & 0xFFFFu,
                  f.version);
    text += line;
    if (f.obsolete) text += " obsolete";
    if (f.hidden) text += " hidden";
    if (f.engineering) text += " engineering";
    text += "\n";
  }
  return text;
}

}  // namespace vorn::ctl
