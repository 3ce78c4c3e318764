#pragma once
// The pairing bus's record of the Bluetooth devices it has met, kept in the persistent data
// directory so that a device's radio and name are known before its stack answers again:
//   <?xml version="1.0" encoding="utf-8"?>
//   <devices><device path="..." pid="c33f" name="..." radio="..." interface="bluetooth"/>...</devices>
// Files are untrusted: anything that is not such a document, within the size limit, reads as an
// empty list.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace dovod {

struct KnownBluetoothDevice {
  std::string path;
  unsigned pid = 0;
  std::string name;
  std::string radio;
  // The "interface" field: "bluetooth" or "ble", the transport the device was reached over.
  std::string interface_kind;

  bool operator==(const KnownBluetoothDevice& other) const = default;
};

// By path; of two entries for one path the first wins.
using KnownBluetoothDevices = std::map<std::string, KnownBluetoothDevice>;

class KnownBluetoothDevicesFile {
 public:
  static constexpr const char* kFileName = "bluetooth_devices.xml";
  // A computer has a handful of pairings; a larger file is no list of ours.
  static constexpr std::size_t kMaxSize = 64 * 1024;

  static std::optional<KnownBluetoothDevices> parse(std::string_view text);
  static std::string format(const KnownBluetoothDevices& devices);

  // An empty list when the file is missing, refused or damaged.
  static KnownBluetoothDevices read(const std::string& file);
  // Replaces the file as a whole, so a reader never sees half of it. False when that failed.
  static bool write(const std::string& file, const KnownBluetoothDevices& devices);
};

}  // namespace dovod
