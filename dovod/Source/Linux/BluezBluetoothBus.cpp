/*
 * Follows the BlueZ daemon over D-Bus to tell which hidraw nodes reached over Bluetooth belong to
 * paired devices, and keeps the set of adapters, here called radios. start() connects once, when
 * first needed, registers signal matches and records the adapters present at that moment. Each
 * burst of matching signals posts a single resync, which reads the daemon's objects again. resync
 * announces adapters that left or came, first to the devices and then to outside users, and pushes
 * fresh pairing state into every paired device. lookup maps a node path to an address and returns
 * a cached paired device or builds one from the daemon's listing. mutex_ guards adapters_,
 * devices_ and resync_posted_, while start_mutex_ guards started_ and connection_.
 */
#include "Source/Linux/BluezBluetoothBus.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "Source/Linux/BluezConnection.h"
#include "dovod/LastError.h"
#include "dovod/xLog.h"

namespace dovod {
namespace {

constexpr const char* kBtBusTag = "BluezBluetoothBus";

// Signals after which adapters, pairings or links may have changed; the daemon's name going or
// coming covers a restarted daemon.
constexpr const char* kBtBusMatches[] = {
    "type='signal',interface='org.freedesktop.DBus.ObjectManager',member='InterfacesAdded'",
    "type='signal',interface='org.freedesktop.DBus.ObjectManager',member='InterfacesRemoved'",
    "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',arg0='org.bluez.Device1'",
    "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged',"
    "arg0='org.bluez'",
};

// The HID services a device offers: over GATT for Bluetooth LE, the classic HID profile otherwise.
constexpr const char* kHidOverGattUuid = "00001812-0000-1000-8000-00805f9b34fb";
// A device offering both UUIDs counts as classic, not low energy.
constexpr const char* kClassicHidUuid = "00001124-0000-1000-8000-00805f9b34fb";

bool bt_daemon_absent(const sd_bus_error& error) {
  // Both errors mean that nothing owns the daemon's name on the bus.
  return sd_bus_error_has_name(&error, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
         sd_bus_error_has_name(&error, SD_BUS_ERROR_NAME_HAS_NO_OWNER);
}

bool device_offers(const BluezObjects::Device& device, const char* uuid) {
  // The offered UUID is lower-cased before the comparison, since the constants are lower case, so
  // the case used in the daemon's reply does not matter.
  return std::any_of(device.uuids.begin(), device.uuids.end(),
                     [uuid](const std::string& offered) { return lower_text(offered) == uuid; });
}

bool device_is_low_energy(const BluezObjects::Device& device) {
  return device_offers(device, kHidOverGattUuid) && !device_offers(device, kClassicHidUuid);
}

bool adapter_listed(const BluezObjects& objects, const std::string& adapter) {
  // An empty adapter name is never listed.
  return !adapter.empty() && std::find(objects.adapters.begin(), objects.adapters.end(), adapter) != objects.adapters.end();
}

BluezPairingState pairing_state_of(const BluezObjects& objects, const BluezObjects::Device& device) {
  BluezPairingState state;
  state.adapter = device.adapter;
  // A pairing held on an adapter that is no longer listed reads as unpaired.
  state.paired = device.paired && adapter_listed(objects, device.adapter);
  state.connected = device.connected;
  state.name = device.alias;
  return state;
}

const BluezObjects::Device* listed_device(const BluezObjects& objects, const std::string& object_path) {
  for (const auto& device : objects.devices) {
    // Matches the exact object path; returns null when the daemon does not list it.
    if (device.path == object_path) return &device;
  }
  return nullptr;
}

// The paired device with `address` (lower case); a device known to an adapter but not paired is
// passed over for one that is.
const BluezObjects::Device* listed_paired_device(const BluezObjects& objects, const std::string& address) {
  for (const auto& device : objects.devices) {
    // Addresses are compared in lower case, as lookup lower-cases its address before calling.
    if (lower_text(device.address) == address && pairing_state_of(objects, device).paired) return &device;
  }
  return nullptr;
}

}  // namespace

// Nothing is connected here; start() does that on first need.
BluezBluetoothBus::BluezBluetoothBus(std::string address, NodeLookup lookup)
    : address_(std::move(address)), lookup_(std::move(lookup)) {}

BluezBluetoothBus::~BluezBluetoothBus() {
  // Without a connection, no matches were registered and there are no slots to release.
  if (!connection_) return;
  // Under the connection's lock, so that no handler runs with this object half gone.
  connection_->with_bus([this](sd_bus*) {
    // Unreferencing a slot removes its match, so on_change is not called with this pointer
    // afterwards.
    for (sd_bus_slot* slot : slots_) sd_bus_slot_unref(slot);
    return 0;
  });
}

std::shared_ptr<BluezConnection> BluezBluetoothBus::start() {
  static constexpr const char* kFn = "dovod::BluezBluetoothBus::start";
  std::lock_guard<std::mutex> start(start_mutex_);
  if (started_) return connection_;
  // Set before the attempt, so a failed open is not retried and later calls return the null
  // connection_.
  started_ = true;
  // A machine without a bus is a machine without pairings, not a failure of the caller.
  const LastError before = last_error();
  auto connection = BluezConnection::open(address_);
  // The caller's error record is restored, so a missing bus leaves no error behind.
  set_last_error(before.code, before.system_error, before.message);
  if (!connection) {
    xLog(kBtBusTag, LOG_INFO, kFn, "BluezBluetoothBus::start no D-Bus, so no Bluetooth pairings");
    return nullptr;
  }
  connection_ = connection;
  connection->with_bus([this](sd_bus* bus) {
    for (const char* match : kBtBusMatches) {
      sd_bus_slot* slot = nullptr;
      // this is passed as userdata; the destructor's slot release keeps it from being used after
      // the bus is gone.
      const int r = sd_bus_add_match(bus, &slot, match, &BluezBluetoothBus::on_change, this);
      // A refused match is logged and skipped, and changes of that kind then trigger no resync.
      if (r < 0) {
        xLog(kBtBusTag, LOG_WARNING, "dovod::BluezBluetoothBus::start", "BluezBluetoothBus match failed, err=%d: %s", -r, match);
        continue;
      }
      slots_.push_back(slot);
    }
    return 0;
  });
  // The adapters present now are the ones known; later changes come as events.
  const Snapshot first = snapshot(connection);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    adapters_.insert(first.objects.adapters.begin(), first.objects.adapters.end());
  }
  xLog(kBtBusTag, LOG_INFO, kFn, "BluezBluetoothBus::start following the Bluetooth daemon on %s, %d adapters",
       address_.empty() ? "the system bus" : address_.c_str(), static_cast<int>(first.objects.adapters.size()));
  return connection;
}

BluezBluetoothBus::Snapshot BluezBluetoothBus::snapshot(const std::shared_ptr<BluezConnection>& connection) {
  static constexpr const char* kFn = "dovod::BluezBluetoothBus::snapshot";
  Snapshot snapshot;
  // A missing or broken connection gives ok false, and callers then keep the state they already
  // have.
  if (!connection || connection->broken()) return snapshot;
  connection->with_bus([&](sd_bus* bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int r = call_get_managed_objects(bus, &error, &reply);
    // The reply is owned here, so it is released on the failure path as well as on success.
    BusMessage owned(reply);
    if (r < 0) {
      // A daemon that is not running holds no pairings; any other failure tells nothing.
      snapshot.ok = bt_daemon_absent(error);
      xLog(kBtBusTag, snapshot.ok ? LOG_DEBUG : LOG_WARNING, kFn, "BluezBluetoothBus GetManagedObjects failed, err=%d %s", -r,
           bus_error_text(error));
      sd_bus_error_free(&error);
      return 0;
    }
    snapshot.ok = read_managed_objects(reply, snapshot.objects);
    return 0;
  });
  return snapshot;
}

int BluezBluetoothBus::on_change(sd_bus_message*, void* userdata, sd_bus_error*) {
  // Under the connection's lock on its event thread: only a resync is posted, once however many
  // signals one change brings.
  auto self = static_cast<BluezBluetoothBus*>(userdata)->weak_from_this().lock();
  if (!self) return 0;
  {
    std::lock_guard<std::mutex> lock(self->mutex_);
    if (self->resync_posted_) return 0;
    self->resync_posted_ = true;
  }
  std::weak_ptr<BluezBluetoothBus> weak = self;
  // The posted closure holds only a weak pointer, so a queued resync does not keep the bus alive.
  self->connection_->post([weak] {
    if (auto bus = weak.lock()) bus->resync();
  });
  return 0;
}

void BluezBluetoothBus::resync() {
  static constexpr const char* kFn = "dovod::BluezBluetoothBus::resync";
  std::shared_ptr<BluezConnection> connection;
  {
    std::lock_guard<std::mutex> start(start_mutex_);
    connection = connection_;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared before the snapshot, so a signal that arrives during it posts another resync instead
    // of being lost.
    resync_posted_ = false;
  }
  const Snapshot now = snapshot(connection);
  // On failure the adapters and devices keep their last known state.
  if (!now.ok) return;
  std::vector<std::string> arrived;
  std::vector<std::string> departed;
  std::vector<std::shared_ptr<BluezBluetoothDevice>> known;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::set<std::string> present(now.objects.adapters.begin(), now.objects.adapters.end());
    // Set differences need sorted ranges, which std::set gives. For example, {hci0, hci1} before
    // and {hci1, hci2} now give departed hci0 and arrived hci2.
    std::set_difference(adapters_.begin(), adapters_.end(), present.begin(), present.end(), std::back_inserter(departed));
    std::set_difference(present.begin(), present.end(), adapters_.begin(), adapters_.end(), std::back_inserter(arrived));
    adapters_ = present;
    for (const auto& [address, device] : devices_) {
      // Only devices that are paired now are updated; an unpaired cached device is left for lookup
      // to replace.
      if (device->paired()) known.push_back(device);
    }
  }
  // The devices of a departed adapter hear of it first, then the bus's users.
  for (const std::string& radio : departed) {
    xLog(kBtBusTag, LOG_INFO, kFn, "BluezBluetoothBus::onRadioRemoval %s", radio.c_str());
    Producer<RadioArrivalRemovalInternal>::produce([radio](RadioArrivalRemovalInternal* s) { s->onRadioRemoval(radio); },
                                                   "BluezBluetoothBus::RadioArrivalRemovalInternal::onRadioRemoval");
    Producer<RadioArrivalRemovalExternal>::produce([radio](RadioArrivalRemovalExternal* s) { s->onRadioRemoval(radio); },
                                                   "BluezBluetoothBus::RadioArrivalRemovalExternal::onRadioRemoval");
  }
  for (const std::string& radio : arrived) {
    xLog(kBtBusTag, LOG_INFO, kFn, "BluezBluetoothBus::onRadioArrival %s", radio.c_str());
    Producer<RadioArrivalRemovalInternal>::produce([radio](RadioArrivalRemovalInternal* s) { s->onRadioArrival(radio); },
                                                   "BluezBluetoothBus::RadioArrivalRemovalInternal::onRadioArrival");
    Producer<RadioArrivalRemovalExternal>::produce([radio](RadioArrivalRemovalExternal* s) { s->onRadioArrival(radio); },
                                                   "BluezBluetoothBus::RadioArrivalRemovalExternal::onRadioArrival");
  }
  for (const auto& device : known) {
    // Devices are updated outside mutex_.
    const BluezObjects::Device* listed = listed_device(now.objects, device->object_path());
    // A device the daemon no longer lists was removed, and its pairing with it.
    device->apply(listed ? pairing_state_of(now.objects, *listed) : BluezPairingState{});
  }
}

std::optional<BluezPairingState> BluezBluetoothBus::pairing_state(const std::string& object_path) {
  // Starts the connection if needed. nullopt means the daemon could not be asked, while an
  // unlisted path gives a default-constructed state.
  const Snapshot now = snapshot(start());
  if (!now.ok) return std::nullopt;
  const BluezObjects::Device* listed = listed_device(now.objects, object_path);
  return listed ? pairing_state_of(now.objects, *listed) : BluezPairingState{};
}

bool BluezBluetoothBus::radio_present(const std::string& radio) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Reads the cached set, which changes only in start() and resync().
  return adapters_.count(radio) != 0;
}

std::vector<std::string> BluezBluetoothBus::radios() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The set's order gives the radios sorted by name.
  return {adapters_.begin(), adapters_.end()};
}

std::shared_ptr<BluezBluetoothDevice> BluezBluetoothBus::lookup(const std::string& path) {
  static constexpr const char* kFn = "dovod::BluezBluetoothBus::lookup";
  const std::optional<HidrawNode> node = lookup_ ? lookup_(path) : std::nullopt;
  // Only a node that the kernel reaches over Bluetooth and that names its device's address is worth
  // asking the daemon about.
  if (!node || node->bus_type != kHidBusBluetooth || node->uniq.empty()) return nullptr;
  // Lower-cased so that it matches the keys of devices_ and the daemon's addresses as they are
  // compared.
  const std::string address = lower_text(node->uniq);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = devices_.find(address);
    // A cached paired device is returned without asking the daemon.
    if (it != devices_.end() && it->second->paired()) return it->second;
  }
  const Snapshot now = snapshot(start());
  if (!now.ok) return nullptr;
  const BluezObjects::Device* listed = listed_paired_device(now.objects, address);
  if (!listed) {
    xLog(kBtBusTag, LOG_INFO, kFn, "BluezBluetoothBus %s (%s) is reached over Bluetooth but not paired", path.c_str(),
         address.c_str());
    return nullptr;
  }
  // shared_from_this here needs the bus to be owned by a shared_ptr, which
  // make_bluez_bluetooth_bus provides.
  auto device = std::make_shared<BluezBluetoothDevice>(weak_from_this(), listed->path, address, device_is_low_energy(*listed),
                                                       pairing_state_of(now.objects, *listed));
  // The device subscribes Direct to the internal radio events, which resync produces before the
  // external ones. A refusal is only logged, and the device is still returned.
  if (!device->Subscriber<IBluetoothBus::RadioArrivalRemovalInternal>::subscribe(shared_from_this(), Direct)) {
    xLog(kBtBusTag, LOG_WARNING, kFn, "BluezBluetoothBus device cannot follow its adapter");
  }
  std::lock_guard<std::mutex> lock(mutex_);
  auto& slot = devices_[address];
  // Another thread may have made one meanwhile; the first stays.
  if (!slot || !slot->paired()) slot = device;
  return slot;
}

// The check is a full lookup, so it may ask the daemon and cache a new device.
bool BluezBluetoothBus::device_paired_on_path(const std::string& path) { return lookup(path) != nullptr; }

std::shared_ptr<IBluetoothDevice> BluezBluetoothBus::device_on_path(const std::string& path) { return lookup(path); }

std::shared_ptr<BluezBluetoothBus> make_bluez_bluetooth_bus(BluezBluetoothBus::NodeLookup lookup) {
  const char* address = std::getenv("DOVOD_BLUEZ_BUS_ADDRESS");
  // An unset variable gives an empty address, which start() reports as the system bus.
  return std::make_shared<BluezBluetoothBus>(address ? address : "", std::move(lookup));
}

}  // namespace dovod
