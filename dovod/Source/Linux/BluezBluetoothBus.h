#pragma once
// The Bluetooth daemon as the pairing bus sees it: its adapters (the radios) and its paired devices,
// read from the daemon's D-Bus objects. A hidraw node belongs to a paired device when the kernel
// reaches its HID device over Bluetooth and the node's Bluetooth address (udev's HID_UNIQ) is the
// Address of a Device1 object that is Paired and whose Adapter1 is present. Adapters arriving and
// leaving, pairings ending and links going up or down follow the daemon's InterfacesAdded,
// InterfacesRemoved and PropertiesChanged signals, on the connection's event thread.
//
// Every value comes from another process: a property of the wrong type counts as absent. A machine
// without a bus daemon or without the Bluetooth daemon has no pairings, and nothing else changes.
//
// Threads: the pairing bus asks on the host thread; radio events and the devices' state changes are
// produced on the connection's event thread, or on the asking thread when an answer changes a state.

#include <systemd/sd-bus.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Source/Linux/BluezBluetoothDevice.h"
#include "Source/Linux/BluezObjects.h"
#include "Source/Linux/HidrawDeviceSource.h"
#include "dovod/IBluetoothBus.h"
#include "dovod/Producer.h"

namespace dovod {

class BluezConnection;

class BluezBluetoothBus : public IBluetoothBus,
                          public Producer<IBluetoothBus::RadioArrivalRemovalInternal>,
                          public Producer<IBluetoothBus::RadioArrivalRemovalExternal>,
                          public std::enable_shared_from_this<BluezBluetoothBus> {
 public:
  // What the HID side knows of the node at a path (its bus type and address); nothing when the
  // node is not known.
  using NodeLookup = std::function<std::optional<HidrawNode>(const std::string& path)>;

  // `address` is the D-Bus address of the bus to use; empty for the system bus.
  BluezBluetoothBus(std::string address, NodeLookup lookup);
  ~BluezBluetoothBus() override;
  BluezBluetoothBus(const BluezBluetoothBus&) = delete;
  BluezBluetoothBus& operator=(const BluezBluetoothBus&) = delete;

  bool device_paired_on_path(const std::string& path) override;
  std::shared_ptr<IBluetoothDevice> device_on_path(const std::string& path) override;

  // Whether the adapter at `radio` (its object path) is present, as last learnt.
  bool radio_present(const std::string& radio);
  // The adapters present, as last learnt.
  std::vector<std::string> radios();
  // What the daemon says now of the Device1 at `object_path`; a device it does not list is not
  // paired. Nothing when the daemon cannot be asked.
  std::optional<BluezPairingState> pairing_state(const std::string& object_path);

 private:
  struct Snapshot {
    bool ok = false;
    BluezObjects objects;
  };

  // Connects and starts following the daemon, once; the connection, or null without a bus.
  std::shared_ptr<BluezConnection> start();
  Snapshot snapshot(const std::shared_ptr<BluezConnection>& connection);
  std::shared_ptr<BluezBluetoothDevice> lookup(const std::string& path);
  // Brings the adapters and the devices' states in line with the daemon (on the event thread).
  void resync();
  static int on_change(sd_bus_message* m, void* userdata, sd_bus_error* error);

  const std::string address_;
  const NodeLookup lookup_;

  std::mutex start_mutex_;
  bool started_ = false;
  std::shared_ptr<BluezConnection> connection_;
  std::vector<sd_bus_slot*> slots_;

  // Guards everything below; no event is produced while it is held.
  std::mutex mutex_;
  std::set<std::string> adapters_;
  // By Bluetooth address, lower case: one object per pairing.
  std::map<std::string, std::shared_ptr<BluezBluetoothDevice>> devices_;
  bool resync_posted_ = false;
};

// The bus on the system bus (or the one DOVOD_BLUEZ_BUS_ADDRESS names), over the nodes `lookup`
// knows.
std::shared_ptr<BluezBluetoothBus> make_bluez_bluetooth_bus(BluezBluetoothBus::NodeLookup lookup);

}  // namespace dovod
