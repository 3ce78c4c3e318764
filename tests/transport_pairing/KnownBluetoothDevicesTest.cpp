// The record of known Bluetooth devices: what is written reads back the same, and a file that is not
// such a record reads as none, whatever it holds.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "PairingFixture.h"
#include "Source/KnownBluetoothDevices.h"

namespace dovod::testing {
namespace {

// The first entry's text holds quotes, angle brackets, an apostrophe and an ampersand, and its
// path and radio hold backslashes and braces, so format must escape these and parse must restore
// them exactly; the second entry has empty text and radio and the other interface kind.
KnownBluetoothDevices sample() {
  KnownBluetoothDevices devices;
  devices["hid#{00001124-0000}_vid&0002046d_pid&b342\\9&1c&0&0000"] = {
      "hid#{00001124-0000}_vid&0002046d_pid&b342\\9&1c&0&0000", 0xB342, "Keyboard \"K\" <&> 'one'",
      "usb\\vid_0a12&pid_0001\\5&2e&0&2", "bluetooth"};
  devices["hid#le_kbd"] = {"hid#le_kbd", 0x0001, "", "", "ble"};
  return devices;
}

TEST(KnownBluetoothDevicesFileTest, WhatIsWrittenReadsBackTheSame) {
  const KnownBluetoothDevices devices = sample();
  const auto parsed = KnownBluetoothDevicesFile::parse(KnownBluetoothDevicesFile::format(devices));
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*parsed, devices);
  // An empty map also round-trips to an empty map, not to nullopt.
  EXPECT_EQ(KnownBluetoothDevicesFile::parse(KnownBluetoothDevicesFile::format({})), KnownBluetoothDevices{});

  ScratchFolder folder;
  const std::string file = folder.file(KnownBluetoothDevicesFile::kFileName);
  ASSERT_TRUE(KnownBluetoothDevicesFile::write(file, devices));
  EXPECT_EQ(KnownBluetoothDevicesFile::read(file), devices);
  // A rewrite replaces the whole file, a shorter list included.
  ASSERT_TRUE(KnownBluetoothDevicesFile::write(file, {}));
  EXPECT_TRUE(KnownBluetoothDevicesFile::read(file).empty());
  // A file that does not exist reads as an empty map, the same result a damaged file gives.
  EXPECT_TRUE(KnownBluetoothDevicesFile::read(folder.file("missing.xml")).empty());
}

TEST(KnownBluetoothDevicesFileTest, ADamagedFileReadsAsNoRecord) {
  const std::string good = KnownBluetoothDevicesFile::format(sample());
  std::string deep;
  // 10000 unclosed nested tags; the parse must fail like any other damaged text rather than crash.
  for (int i = 0; i < 10000; ++i) deep += "<devices>";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() / 2)},
      {"another document", "<cache fw=\"1\" path=\"x\"/>"},
      {"a device without a path", "<devices><device pid=\"1\"/></devices>"},
      {"a product id that is no number", "<devices><device path=\"p\" pid=\"zz\"/></devices>"},
      {"a product id too long", "<devices><device path=\"p\" pid=\"12345\"/></devices>"},
      {"a negative product id", "<devices><device path=\"p\" pid=\"-1\"/></devices>"},
      {"elements below a device", "<devices><device path=\"p\" pid=\"1\"><x></x></device></devices>"},
      {"nesting deep enough to exhaust the stack", deep},
      {"a document type", "<!DOCTYPE devices [<!ENTITY a \"b\">]><devices/>"},
      {"binary", std::string("\x00\xff<devices>\x01", 12)},
      {"too large", "<devices>" + std::string(KnownBluetoothDevicesFile::kMaxSize, ' ') + "</devices>"},
  };
  ScratchFolder folder;
  const std::string file = folder.file(KnownBluetoothDevicesFile::kFileName);
  // Each case is checked twice: parse must return nullopt, and read of the same bytes on disk must
  // return an empty map.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(KnownBluetoothDevicesFile::parse(c.text).has_value());
    {
      // Binary mode with trunc puts the text on disk byte for byte, including the NUL of the
      // binary case, and replaces the previous case's content.
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << c.text;
    }
    EXPECT_TRUE(KnownBluetoothDevicesFile::read(file).empty());
  }
}

}  // namespace
}  // namespace dovod::testing
