#pragma once
// The Linux GATT bus: Bluetooth LE peripherals that offer the maker's service, reached through the
// Bluetooth daemon's D-Bus objects rather than through HID. A device is present while its Device1
// object is connected and its maker service with a protocol characteristic is resolved; the bus
// follows InterfacesAdded, InterfacesRemoved and Connected changes on its connection's event
// thread and announces arrivals and removals there.
//
// Threads: the device manager's thread lists devices and subscribes; the connection's event thread
// produces onPlug and onUnplug; a device's caller may ask whether it still exists. A machine without
// a bus daemon or without the Bluetooth daemon has no devices here, and nothing else is affected.

#include <systemd/sd-bus.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Source/Linux/BluezObjects.h"
#include "dovod/IHardwareDevice.h"
#include "dovod/IHardwareSecondaryBus.h"
#include "dovod/Producer.h"

namespace dovod {

class BluezConnection;

class BluezGattBus : public IHardwareSecondaryBus,
                     public Producer<IHardwareBus::PlugUnplug>,
                     public std::enable_shared_from_this<BluezGattBus> {
 public:
  // `address` is the D-Bus address of the bus to use; empty for the system bus.
  explicit BluezGattBus(std::string address);
  ~BluezGattBus() override;
  BluezGattBus(const BluezGattBus&) = delete;
  BluezGattBus& operator=(const BluezGattBus&) = delete;

  // The maker's GATT devices present now, each opened once and closed. Empty with LastError cleared
  // when there is no bus, no Bluetooth daemon or no such device.
  std::vector<std::shared_ptr<IHardwareDevice>> devices() override;
  // Device changes reach this bus through its own connection, never through a window.
  void process_wm_devicechange(unsigned, const DEV_BROADCAST_HDR*) override {}

  // Lists the devices again; a path no longer among them is announced with onUnplug on this thread.
  // True when the listing fails: nothing is known either way.
  bool verify_device_exists(const std::string& path);
  void read_failed_with_disconnect_error(const std::string& path);
  // Whether `path` was announced and has not been announced as removed since.
  bool is_present(const std::string& path);

 protected:
  bool on_subscribe(Subscriber<IHardwareBus::PlugUnplug>* s) override;

 private:
  struct Listing {
    bool ok = false;
    std::vector<BluezGattTarget> targets;
  };

  void lazy_start();
  std::shared_ptr<BluezConnection> connection();
  Listing list();
  std::shared_ptr<IHardwareDevice> make_device(const BluezGattTarget& target);
  // Brings the announced devices in line with a fresh listing (on the event thread).
  void resync();
  void unplug(const std::string& path);
  static int on_change(sd_bus_message* m, void* userdata, sd_bus_error* error);

  const std::string address_;

  std::mutex start_mutex_;
  bool started_ = false;
  std::shared_ptr<BluezConnection> connection_;
  std::vector<sd_bus_slot*> slots_;

  // Announced devices by path (lower case), with what they were announced as.
  std::mutex present_mutex_;
  std::map<std::string, BluezGattTarget> present_;
  bool resync_posted_ = false;
};

// The bus on the system bus, or on the bus that DOVOD_BLUEZ_BUS_ADDRESS names.
std::shared_ptr<BluezGattBus> make_bluez_gatt_bus();

}  // namespace dovod
