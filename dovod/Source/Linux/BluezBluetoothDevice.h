#pragma once
// One pairing as the Bluetooth daemon reports it: a Device1 object, the adapter that holds it and
// whether its link is up. The state is learnt from the daemon's signals (the bus's resync on its
// connection's event thread) and asked again whenever the pairing bus wants to be sure (a refresh, a
// collection that left, a request that went unanswered). A change of state is produced as BtConnect
// / BtUnpair events, on the thread that found it.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "dovod/IBluetoothBus.h"
#include "dovod/IBluetoothDevice.h"
#include "dovod/Producer.h"
#include "dovod/Subscriber.h"

namespace dovod {

class BluezBluetoothBus;

// What the daemon says of one device now.
struct BluezPairingState {
  // Paired through an adapter that is present.
  bool paired = false;
  bool connected = false;
  // The Adapter1 object path; empty when the device is not known.
  std::string adapter;
  std::string name;
};

class BluezBluetoothDevice : public IBluetoothDevice,
                             public Producer<IBluetoothDevice::BtConnect>,
                             public Producer<IBluetoothDevice::BtUnpair>,
                             public Subscriber<IBluetoothBus::RadioArrivalRemovalInternal>,
                             public std::enable_shared_from_this<BluezBluetoothDevice> {
 public:
  // `object_path` is the Device1 object, `address` its Bluetooth address in lower case; `state` is
  // what the daemon said when the device was found.
  BluezBluetoothDevice(std::weak_ptr<BluezBluetoothBus> bus, std::string object_path, std::string address,
                       bool low_energy, const BluezPairingState& state);

  bool connected() override { return connected_; }
  // The adapter's object path, such as "/org/bluez/hci0".
  std::string connected_radio() override;
  bool verify_pairing() override;
  bool radio_present() override;
  std::string name() override;
  bool low_energy() override { return low_energy_; }
  bool verify_connection_following_timeout() override;

  // Takes what the daemon says now and produces the events of what changed. Once the pairing is
  // lost the object stays unpaired: a new pairing is a new device.
  void apply(const BluezPairingState& state);

  const std::string& object_path() const { return object_path_; }
  const std::string& address() const { return address_; }
  bool paired() const { return paired_; }

  // From the bus, on its connection's event thread: the pairings of a removed adapter went with it.
  void onRadioRemoval(std::string radio) override;

 private:
  // Asks the daemon again; nothing changes when it cannot be asked.
  void refresh();

  const std::weak_ptr<BluezBluetoothBus> bus_;
  const std::string object_path_;
  const std::string address_;
  const bool low_energy_;

  std::atomic<bool> paired_{false};
  std::atomic<bool> connected_{false};
  // Serialises apply, so that a change found by two threads is produced once.
  std::mutex apply_mutex_;
  // Guards adapter_ and name_.
  std::mutex mutex_;
  std::string adapter_;
  std::string name_;
};

}  // namespace dovod
