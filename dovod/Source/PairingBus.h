#pragma once
// A filter bus in front of a bus whose devices may be reached over Bluetooth. It passes every device
// on wrapped in a PairingDevice, which joins it with the Bluetooth state that the Bluetooth buses
// report: a device whose pairing is lost is unplugged, a device whose collection leaves while its
// pairing stays is only disconnected, and a radio's removal takes the pairings of its devices. The
// Bluetooth devices met are recorded in the persistent data directory.
//
// Threads: the device manager calls it on the host thread; the bus beneath and the Bluetooth buses
// are heard through the run loop, so their handlers run there too. A Bluetooth stack's unpair
// notice arrives on the stack's thread. Events are produced without the bus's lock held.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Source/KnownBluetoothDevices.h"
#include "Source/PairingDevice.h"
#include "dovod/IBluetoothBus.h"
#include "dovod/IDeviceManager.h"
#include "dovod/IHardwareBus.h"
#include "dovod/Producer.h"
#include "dovod/Subscriber.h"

namespace dovod {

class PairingBus : public IHardwareBus,
                   public Producer<IHardwareBus::PlugUnplug>,
                   public Subscriber<IHardwareBus::PlugUnplug>,
                   public Subscriber<IBluetoothBus::RadioArrivalRemovalExternal>,
                   public std::enable_shared_from_this<PairingBus> {
 public:
  // Reads the Bluetooth configuration items of `manager` and takes the Bluetooth buses of
  // `underlying`.
  PairingBus(const std::shared_ptr<IDeviceManager>& manager, std::shared_ptr<IHardwareBus> underlying);
  PairingBus(const PairingBus&) = delete;
  PairingBus& operator=(const PairingBus&) = delete;

  // The devices of the bus beneath, each wrapped once (a path keeps its wrapper), and the Bluetooth
  // devices whose collection is away while their pairing lasts. An empty list with a non-zero
  // LastError code means that listening to or enumerating the bus beneath failed.
  std::vector<std::shared_ptr<IHardwareDevice>> devices() override;
  std::vector<std::shared_ptr<IBluetoothBus>> bluetooth_busses() override { return bluetooth_; }
  std::vector<std::shared_ptr<IHardwareSecondaryBus>> secondary_busses() override;
  bool wants_combiner() override { return false; }
  // Reads the record of known Bluetooth devices there, keeps the entries still paired and writes it
  // back with the devices met so far. An empty directory keeps no record.
  void persistent_data_directory(std::string directory) override;
  // Asks the Bluetooth stack whether each Bluetooth device is still paired and unplugs those that
  // are not; then lets the bus beneath refresh.
  void refresh() override;

  // The bus beneath, through the run loop.
  void onPlug(std::shared_ptr<IHardwareDevice> device) override;
  void onUnplug(std::shared_ptr<IHardwareDevice> device) override;
  void onPowerChange(bool standBy) override;

  // The Bluetooth buses, through the run loop.
  void onRadioArrival(std::string radio) override;
  void onRadioRemoval(std::string radio) override;

  bool bluetooth_active() const { return bluetooth_active_; }
  bool ble_active() const { return ble_active_; }
  bool ble_monitor() const { return ble_monitor_; }
  bool use_blepp() const { return use_blepp_; }
  // The Bluetooth devices met and still paired, as recorded.
  KnownBluetoothDevices known_devices();

 protected:
  // A subscriber to this bus makes it listen to the bus beneath and to the Bluetooth buses.
  bool on_subscribe(Subscriber<IHardwareBus::PlugUnplug>* s) override;

 private:
  struct Wrapped {
    std::shared_ptr<PairingDevice> device;
    bool fresh = false;        // made by this call
    bool reattached = false;   // a detached Bluetooth device got its collection back
  };

  bool listen();
  Wrapped wrap(const std::shared_ptr<IHardwareDevice>& device);
  std::shared_ptr<IBluetoothDevice> bluetooth_device_on(const std::string& path);
  // The pairing of `path` is gone: forget the device and unplug it.
  void drop(const std::string& path);
  void remember(PairingDevice& device);
  void save_known_locked();
  void announce_plug(const std::shared_ptr<IHardwareDevice>& device);
  void announce_unplug(const std::shared_ptr<IHardwareDevice>& device);

  const std::shared_ptr<IHardwareBus> underlying_;
  const std::weak_ptr<IDeviceManager> manager_;
  const std::vector<std::shared_ptr<IBluetoothBus>> bluetooth_;
  bool bluetooth_active_ = false;
  bool ble_active_ = false;
  bool ble_monitor_ = true;
  bool use_blepp_ = false;

  // Guards wrapped_, known_ and known_file_.
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<PairingDevice>> wrapped_;
  KnownBluetoothDevices known_;
  std::string known_file_;
};

}  // namespace dovod
