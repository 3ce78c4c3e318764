#pragma once
// The Windows Bluetooth stack as the pairing bus sees it. It knows the radios (the device interfaces
// of the Bluetooth radio class, followed through the HID bus's window) and tells for a HID
// collection whether a Bluetooth pairing reaches it: an ancestor of the collection in the device
// tree (or a combined device's own node) carries the device's address in the registry value
// "BluetoothAddress" of its hardware key, and a radio that answers BluetoothGetDeviceInfo for that
// address with a remembered or authenticated device holds the pairing. "ParentIDPrefix" of each
// ancestor on the way must begin the instance identifier of its child, so that a key left behind
// by another device is not taken.
//
// Threads: the pairing bus asks on the host thread; the HID bus's window thread hands over device
// changes, which produce the radio events and the devices' state changes there. Nothing throws out
// of it.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Source/Windows/BluetoothMicrosoftDevice.h"
#include "Source/Windows/IWin32System.h"
#include "dovod/IBluetoothBus.h"
#include "dovod/Producer.h"

namespace dovod {

class Win32Bus;

class BluetoothMicrosoftBus : public IBluetoothBus,
                              public Producer<IBluetoothBus::RadioArrivalRemovalInternal>,
                              public Producer<IBluetoothBus::RadioArrivalRemovalExternal>,
                              public std::enable_shared_from_this<BluetoothMicrosoftBus> {
 public:
  // {0850302a-b344-4fda-9be9-90576b8d46f0}: the interface class of Bluetooth radios.
  static constexpr GUID kRadioInterfaceClass = {0x0850302a, 0xb344, 0x4fda, {0x9b, 0xe9, 0x90, 0x57, 0x6b, 0x8d, 0x46, 0xf0}};
  // How many ancestors of a collection (or of a combined device's node) are searched for the
  // address: the HID device, the Bluetooth service device, the Bluetooth device.
  static constexpr int kAncestorsSearched = 3;

  // The HID bus is held weakly: it owns this bus. `follow_radios` (the manager's Bluetooth or BLE
  // switch) makes the bus watch radios arrive and leave; without it the radios present at start are
  // the ones it knows.
  BluetoothMicrosoftBus(const std::shared_ptr<Win32Bus>& hid_bus, bool follow_radios);
  ~BluetoothMicrosoftBus() override;
  BluetoothMicrosoftBus(const BluetoothMicrosoftBus&) = delete;
  BluetoothMicrosoftBus& operator=(const BluetoothMicrosoftBus&) = delete;

  bool device_paired_on_path(const std::string& path) override;
  std::shared_ptr<IBluetoothDevice> device_on_path(const std::string& path) override;
  // On the HID bus's window thread: radio interfaces arriving and leaving, and any other device
  // change, after which every known device asks the stack again.
  void process_wm_devicechange(unsigned event, const DEV_BROADCAST_HDR* header) override;

  // Once: shares the HID bus's window and system object, lists the radios and watches their class.
  // False when the HID bus could not start.
  bool lazy_start();
  // Closes the radios; the watch ends with the HID bus's window.
  void stop();
  void find_radios();
  void onRadioArrival(const std::string& radio_path);
  void onRadioRemoval(const std::string& radio_path);

  // What the radios answer for `address`: the first radio that remembers it holds the pairing.
  BluetoothPairingState get_connect_state_via_bgdi(std::uint64_t address);
  bool verify_pairing_via_bgdi(std::uint64_t address) { return get_connect_state_via_bgdi(address).paired; }
  // The radio (instance identifier) whose device node is an ancestor of `instance`.
  std::string find_radio_via_pnp(const std::string& instance);
  bool radio_present(const std::string& radio);
  // The radios known now, by instance identifier.
  std::vector<std::string> radios();

 private:
  struct Radio {
    std::string instance;
    HANDLE handle = INVALID_HANDLE_VALUE;
  };
  struct Address {
    std::string instance;  // the device node that carries it
    std::uint64_t address = 0;
    bool low_energy = false;
  };

  std::shared_ptr<IWin32System> system();
  std::optional<Address> address_for_path(const std::string& path);
  std::shared_ptr<BluetoothMicrosoftDevice> lookup(const std::string& path);
  void add_radio(const std::string& path, const std::string& instance);
  std::vector<std::shared_ptr<BluetoothMicrosoftDevice>> known_devices();

  const std::weak_ptr<Win32Bus> hid_bus_;
  const bool follow_radios_;

  // Serialises lazy_start. The window thread never takes it: the registration below waits for the
  // window, which may be busy with a device change meanwhile.
  std::mutex start_mutex_;
  std::atomic<bool> started_{false};
  HDEVNOTIFY radio_notification_ = nullptr;

  // Guards everything below; nothing is called that could call back while it is held.
  std::mutex mutex_;
  std::shared_ptr<IWin32System> system_;
  // By radio interface path.
  std::map<std::string, Radio> radios_;
  // By HID collection path; a path no pairing reaches maps to null, so it is asked once.
  std::map<std::string, std::shared_ptr<BluetoothMicrosoftDevice>> devices_;
};

}  // namespace dovod
