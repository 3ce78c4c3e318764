#pragma once
// The devices that offer the maker's GATT service over Bluetooth LE, reached through that service
// rather than through HID. Windows gives every such device a device interface of the service's
// class, so the bus lists and follows them as the HID bus does its collections: through SetupAPI,
// and through the device-change messages of the HID bus's window, whose thread and system object it
// shares.
//
// Threads: the device manager's thread lists devices and subscribes; the HID bus's window thread
// hands over device changes and so produces onPlug and onUnplug; a device's caller may ask whether
// it still exists. Nothing throws out of it.

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Source/Windows/IWin32System.h"
#include "dovod/IHardwareDevice.h"
#include "dovod/IHardwareSecondaryBus.h"
#include "dovod/Producer.h"

namespace dovod {

class Win32Bus;

class GattBus : public IHardwareSecondaryBus,
                public Producer<IHardwareBus::PlugUnplug>,
                public std::enable_shared_from_this<GattBus> {
 public:
  // The HID bus is held weakly: it owns this bus.
  explicit GattBus(const std::shared_ptr<Win32Bus>& hid_bus);
  ~GattBus() override;
  GattBus(const GattBus&) = delete;
  GattBus& operator=(const GattBus&) = delete;

  // Once: starts the HID bus's window for its handle and system object, then watches the service's
  // interface class there. Throws the HID bus's DovodException when it could not start.
  void lazyStart();

  // The GATT devices present now, each opened once and closed. A system without Bluetooth LE
  // support has none: the list is empty and LastError cleared, so that the device manager carries
  // on with its other buses.
  std::vector<std::shared_ptr<IHardwareDevice>> devices() override;
  // Called on the HID bus's window thread for each of its device-change messages.
  void process_wm_devicechange(unsigned event, const DEV_BROADCAST_HDR* header) override;

  // The interface paths of the service's class present now (UTF-8, lower case).
  std::vector<std::string> find_interfaces();
  void register_interface_watch();
  // Lists the devices again; a path no longer among them is announced with onUnplug on this thread.
  bool verify_device_exists(const std::string& path);
  void read_failed_with_disconnect_error(const std::string& path);

  std::shared_ptr<Win32Bus> hid_bus() const { return hid_bus_.lock(); }

 protected:
  // A fresh, unopened device for an interface path.
  virtual std::shared_ptr<IHardwareDevice> make_device(const std::string& path);
  bool on_subscribe(Subscriber<IHardwareBus::PlugUnplug>* s) override;

 private:
  void produce_plug(const std::string& path, bool arrived);
  // Null until lazyStart got it from the HID bus.
  std::shared_ptr<IWin32System> system();
  bool started();

  const std::weak_ptr<Win32Bus> hid_bus_;
  const GUID service_class_;

  // Serialises lazyStart; the interface registration is made under it.
  std::mutex start_mutex_;
  HDEVNOTIFY interface_notification_ = nullptr;
  // What lazyStart got from the HID bus.
  std::mutex state_mutex_;
  HWND window_ = nullptr;
  std::shared_ptr<IWin32System> system_;
};

}  // namespace dovod
