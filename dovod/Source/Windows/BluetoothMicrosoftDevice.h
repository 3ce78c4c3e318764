#pragma once
// One Bluetooth pairing as the Windows Bluetooth stack reports it: the device's address, the radio
// that holds the pairing and whether the link is up. The state is asked of the stack through its
// bus (BluetoothGetDeviceInfo on each radio) whenever something may have changed it: a device change
// of the HID bus's window, a radio's removal, a check after an unanswered request, the pairing
// bus's refresh. A change of state is produced as BtConnect / BtUnpair events, on the thread that
// found it.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "dovod/IBluetoothBus.h"
#include "dovod/IBluetoothDevice.h"
#include "dovod/Producer.h"
#include "dovod/Subscriber.h"

namespace dovod {

class BluetoothMicrosoftBus;

// What the stack answered for an address.
struct BluetoothPairingState {
  bool paired = false;
  bool connected = false;
  // The radio's instance identifier; empty when no radio knows the address.
  std::string radio;
  std::string name;
};

class BluetoothMicrosoftDevice : public IBluetoothDevice,
                                 public Producer<IBluetoothDevice::BtConnect>,
                                 public Producer<IBluetoothDevice::BtUnpair>,
                                 public Subscriber<IBluetoothBus::RadioArrivalRemovalInternal>,
                                 public std::enable_shared_from_this<BluetoothMicrosoftDevice> {
 public:
  // `instance` is the device node that carries the address; `state` what the stack said when the
  // device was found.
  BluetoothMicrosoftDevice(std::weak_ptr<BluetoothMicrosoftBus> bus, std::string instance, std::uint64_t address,
                           bool low_energy, const BluetoothPairingState& state);

  bool connected() override { return connected_; }
  std::string connected_radio() override;
  bool verify_pairing() override;
  bool radio_present() override;
  std::string name() override;
  bool low_energy() override { return low_energy_; }
  // Asks the stack again: true while it reports the link up.
  bool verify_connection_following_timeout() override;

  // The radio whose device node is an ancestor of this device's node; empty when none is.
  std::string find_radio_via_pnp();
  // For a device whose radio was not known when it was found: asks the stack again and, when a
  // radio holds the pairing now, produces onBtPairingResolve.
  void resolve_unknown_connected_radio();
  // Asks the stack and produces the events of what changed; answers whether the pairing lasts.
  bool refresh();

  std::uint64_t address() const { return address_; }
  const std::string& instance() const { return instance_; }
  bool paired() const { return paired_; }

  // From the bus, on the HID bus's window thread.
  void onRadioArrival(std::string radio) override;
  void onRadioRemoval(std::string radio) override;

 private:
  void apply(const BluetoothPairingState& state);

  const std::weak_ptr<BluetoothMicrosoftBus> bus_;
  const std::string instance_;
  const std::uint64_t address_;
  const bool low_energy_;

  std::atomic<bool> paired_{false};
  std::atomic<bool> connected_{false};
  // Serialises apply, so that two threads finding one change produce it once.
  std::mutex apply_mutex_;
  // Guards radio_ and name_.
  std::mutex mutex_;
  std::string radio_;
  std::string name_;
};

}  // namespace dovod
