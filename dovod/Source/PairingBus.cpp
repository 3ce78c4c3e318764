/*
 * Sits in front of a bus and gives each device path exactly one PairingDevice, kept in wrapped_.
 * Bluetooth wrappers are also entered in known_, which is saved to known_file_ once a data
 * directory is set. Plug events from the bus beneath, radio removals, the stack's unpair callback
 * and refresh all end either in drop or in a direct unplug, both of which announce through
 * Producer. mutex_ is held only while the maps are touched. Calls into the Bluetooth stack and the
 * producing of events both happen outside it, and save_known_locked expects the lock to be held
 * already.
 */
#include "Source/PairingBus.h"

#include <utility>

#include "core/FilterBusFactory.h"
#include "dovod/LastError.h"
#include "dovod/xLog.h"

namespace dovod {
namespace {

constexpr const char* kPairingBusTag = "PairingBus";

// A missing manager or a failed config_get both give the fallback, never whatever config_get may
// have left in value.
bool read_item(const std::shared_ptr<IDeviceManager>& manager, unsigned item, bool fallback) {
  bool value = fallback;
  if (manager && !manager->config_get(item, &value)) value = fallback;
  return value;
}

}  // namespace

std::shared_ptr<IHardwareBus> make_pairing_bus(const std::shared_ptr<IDeviceManager>& manager,
                                               const std::shared_ptr<IHardwareBus>& underlying) {
  return std::make_shared<PairingBus>(manager, underlying);
}

PairingBus::PairingBus(const std::shared_ptr<IDeviceManager>& manager, std::shared_ptr<IHardwareBus> underlying)
    : underlying_(std::move(underlying)), manager_(manager), bluetooth_(underlying_->bluetooth_busses()) {
  static constexpr const char* kFn = "dovod::PairingBus::PairingBus";
  bluetooth_active_ = read_item(manager, IDeviceManager::bluetooth_active, false);
  ble_active_ = read_item(manager, IDeviceManager::ble_active, false);
  // ble_monitor is the only item that is on when the manager cannot say.
  ble_monitor_ = read_item(manager, IDeviceManager::ble_monitor, true);
  use_blepp_ = read_item(manager, IDeviceManager::use_blepp, false);
  xLog(kPairingBusTag, LOG_INFO, kFn, "PairingBus bluetooth_active = %d", bluetooth_active_ ? 1 : 0);
  xLog(kPairingBusTag, LOG_INFO, kFn, "PairingBus ble_active = %d", ble_active_ ? 1 : 0);
  xLog(kPairingBusTag, LOG_INFO, kFn, "PairingBus ble_monitor = %d", ble_monitor_ ? 1 : 0);
  xLog(kPairingBusTag, LOG_INFO, kFn, "PairingBus use_blepp = %d", use_blepp_ ? 1 : 0);
}

std::vector<std::shared_ptr<IHardwareSecondaryBus>> PairingBus::secondary_busses() {
  return underlying_->secondary_busses();
}

bool PairingBus::listen() {
  // Only a failure to subscribe to the bus beneath fails the call. A Bluetooth bus that cannot be
  // followed is only logged.
  if (!Subscriber<IHardwareBus::PlugUnplug>::subscribe(underlying_, RunLoop)) return false;
  for (const auto& bluetooth : bluetooth_) {
    // Without radio events a radio's removal is found by the next refresh instead.
    if (bluetooth && !Subscriber<IBluetoothBus::RadioArrivalRemovalExternal>::subscribe(bluetooth, RunLoop)) {
      xLog(kPairingBusTag, LOG_WARNING, "dovod::PairingBus::listen",
           "PairingBus::listen could not follow the radios of a bluetooth bus, err=%d", to_int(last_error().code));
    }
  }
  return true;
}

bool PairingBus::on_subscribe(Subscriber<IHardwareBus::PlugUnplug>*) {
  const bool ret = listen();
  xLog(kPairingBusTag, LOG_DEBUG, "dovod::PairingBus::on_subscribe", "PairingBus::on_subscribe exit, ret=%d", ret ? 1 : 0);
  return ret;
}

void PairingBus::announce_plug(const std::shared_ptr<IHardwareDevice>& device) {
  Producer<IHardwareBus::PlugUnplug>::produce([device](IHardwareBus::PlugUnplug* s) { s->onPlug(device); },
                                              "PairingBus::PlugUnplug::onPlug");
}

void PairingBus::announce_unplug(const std::shared_ptr<IHardwareDevice>& device) {
  Producer<IHardwareBus::PlugUnplug>::produce([device](IHardwareBus::PlugUnplug* s) { s->onUnplug(device); },
                                              "PairingBus::PlugUnplug::onUnplug");
}

std::shared_ptr<IBluetoothDevice> PairingBus::bluetooth_device_on(const std::string& path) {
  for (const auto& bluetooth : bluetooth_) {
    // The first bus that both reports the path as paired and hands out a device wins. nullptr
    // means no bus claims it.
    if (!bluetooth || !bluetooth->device_paired_on_path(path)) continue;
    if (auto device = bluetooth->device_on_path(path)) return device;
  }
  return nullptr;
}

PairingBus::Wrapped PairingBus::wrap(const std::shared_ptr<IHardwareDevice>& device) {
  const std::string path = device->path();
  std::shared_ptr<PairingDevice> existing;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = wrapped_.find(path); it != wrapped_.end()) existing = it->second;
  }
  // When the path is already known, the old wrapper is returned and fresh stays false. A Bluetooth
  // wrapper that had lost its collection gets the new one, and the caller learns this through
  // reattached.
  if (existing) {
    // A path keeps its wrapper: the manager holds it, and the Bluetooth state belongs to it.
    if (existing->is_bluetooth() && !existing->inner()) {
      existing->reattach(device);
      return {existing, false, true};
    }
    return {existing, false, false};
  }
  // The callback holds only a weak pointer, so a pairing device that outlives the bus does nothing
  // instead of reaching a dead bus.
  std::weak_ptr<PairingBus> weak = weak_from_this();
  auto wrapper = PairingDevice::create(weak, device, bluetooth_device_on(path), [weak](const std::string& gone) {
    auto bus = weak.lock();
    if (!bus) return;
    xLog(kPairingBusTag, LOG_INFO, "dovod::PairingBus::onBtUnpair", "PairingBus::onBtUnpair - device was unpaired: %s",
         gone.c_str());
    bus->drop(gone);
  });
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Another thread may have wrapped the path meanwhile; the first wrapper stays.
    auto [it, inserted] = wrapped_.emplace(path, wrapper);
    if (!inserted) return {it->second, false, false};
  }
  // Called after the lock is released because remember takes mutex_ itself.
  if (wrapper->is_bluetooth()) remember(*wrapper);
  return {wrapper, true, false};
}

void PairingBus::remember(PairingDevice& device) {
  KnownBluetoothDevice entry;
  entry.path = device.path();
  entry.pid = device.pid();
  entry.name = device.product_name();
  entry.radio = device.radio();
  // Bus type 3 is recorded as "ble", and every other bus type as "bluetooth".
  entry.interface_kind = device.bus_type() == 3 ? "ble" : "bluetooth";
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = known_.find(entry.path);
  // An unchanged entry skips the write to the file.
  if (it != known_.end() && it->second == entry) return;
  known_[entry.path] = std::move(entry);
  save_known_locked();
}

void PairingBus::save_known_locked() {
  // When there is no data directory, known_ is kept in memory only. A failed write is logged and
  // the in-memory record stays as it is.
  if (known_file_.empty()) return;
  if (!KnownBluetoothDevicesFile::write(known_file_, known_)) {
    xLog(kPairingBusTag, LOG_WARNING, "dovod::PairingBus::save_known", "PairingBus could not write %s, err=%d",
         known_file_.c_str(), to_int(last_error().code));
  }
}

KnownBluetoothDevices PairingBus::known_devices() {
  std::lock_guard<std::mutex> lock(mutex_);
  return known_;
}

void PairingBus::persistent_data_directory(std::string directory) {
  static constexpr const char* kFn = "dovod::PairingBus::persistent_data_directory";
  underlying_->persistent_data_directory(directory);
  if (directory.empty()) {
    std::lock_guard<std::mutex> lock(mutex_);
    known_file_.clear();
    return;
  }
  // A separator is added when missing. For example, "/var/lib/d" becomes "/var/lib/d/" followed by
  // the file name.
  if (directory.back() != '/' && directory.back() != '\\') directory += '/';
  const std::string file = directory + KnownBluetoothDevicesFile::kFileName;
  const KnownBluetoothDevices recorded = KnownBluetoothDevicesFile::read(file);
  // An entry whose pairing is gone describes nothing any more; the stack is asked outside the lock.
  KnownBluetoothDevices kept;
  for (const auto& [path, entry] : recorded) {
    bool paired = false;
    // An entry is kept when any Bluetooth bus reports the path as paired.
    for (const auto& bluetooth : bluetooth_) paired = paired || (bluetooth && bluetooth->device_paired_on_path(path));
    if (paired) {
      kept.emplace(path, entry);
    } else {
      xLog(kPairingBusTag, LOG_INFO, kFn, "PairingBus forgetting %s, no longer paired", path.c_str());
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  known_file_ = file;
  // What this run learnt is newer than the record.
  for (auto& [path, entry] : kept) known_.emplace(path, std::move(entry));
  xLog(kPairingBusTag, LOG_INFO, kFn, "PairingBus knows %d bluetooth devices", static_cast<int>(known_.size()));
  // Written back unconditionally, so pruned entries also leave the file.
  save_known_locked();
}

std::vector<std::shared_ptr<IHardwareDevice>> PairingBus::devices() {
  static constexpr const char* kFn = "dovod::PairingBus::devices";
  xLog(kPairingBusTag, LOG_DEBUG, kFn, "PairingBus::devices enter");
  if (!listen()) {
    xLog(kPairingBusTag, LOG_ERROR, kFn, "PairingBus::devices exit (false, subscribe failed)");
    return {};
  }
  // Cleared so that an error left from earlier is not taken as this enumeration's failure. A
  // non-empty list is used even when an error was set.
  clear_last_error();
  const auto found = underlying_->devices();
  const LastError enumeration = last_error();
  if (found.empty() && enumeration.code != ErrorCode::None) {
    xLog(kPairingBusTag, LOG_ERROR, kFn, "PairingBus::devices exit (propogating error %d)", to_int(enumeration.code));
    return {};
  }
  std::vector<std::shared_ptr<IHardwareDevice>> result;
  for (const auto& device : found) {
    if (device) result.push_back(wrap(device).device);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [path, wrapper] : wrapped_) {
      // Bluetooth wrappers without a collection are listed as well, so the manager keeps paired
      // devices that are away.
      if (wrapper->is_bluetooth() && !wrapper->inner()) result.push_back(wrapper);
    }
  }
  // An empty result with no error is a success, not a failure.
  if (result.empty()) clear_last_error();
  xLog(kPairingBusTag, LOG_DEBUG, kFn, "PairingBus::devices exit (success, returning %d devices)", static_cast<int>(result.size()));
  return result;
}

void PairingBus::refresh() {
  // The wrappers are copied under the lock, and each is asked outside it: verify_pairing talks to
  // the stack, and drop takes mutex_ itself.
  std::vector<std::shared_ptr<PairingDevice>> bluetooth;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [path, wrapper] : wrapped_) {
      if (wrapper->is_bluetooth()) bluetooth.push_back(wrapper);
    }
  }
  for (const auto& wrapper : bluetooth) {
    if (wrapper->bluetooth()->verify_pairing()) continue;
    xLog(kPairingBusTag, LOG_INFO, "dovod::PairingBus::refresh", "PairingBus::refresh - device was unpaired: %s",
         wrapper->path().c_str());
    drop(wrapper->path());
  }
  underlying_->refresh();
}

void PairingBus::drop(const std::string& path) {
  std::shared_ptr<PairingDevice> gone;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = wrapped_.find(path);
    // An unknown path is a no-op, so a repeated unpair notice for the same device unplugs it only
    // once.
    if (it == wrapped_.end()) return;
    gone = it->second;
    wrapped_.erase(it);
    // The file is rewritten only when the path really was recorded.
    if (known_.erase(path)) save_known_locked();
  }
  // Not closed here: this may run on the Bluetooth stack's thread, and the collection closes itself
  // when the last holder lets go.
  announce_unplug(gone);
}

void PairingBus::onPlug(std::shared_ptr<IHardwareDevice> device) {
  static constexpr const char* kFn = "dovod::PairingBus::onPlug";
  if (!device) return;
  xLog(kPairingBusTag, LOG_INFO, kFn, "PairingBus::onPlug enter (pid = 0x%x)", device->pid());
  const Wrapped wrapped = wrap(device);
  // A reattached device was never unplugged for its listeners, so nothing is announced for it.
  if (wrapped.reattached) {
    xLog(kPairingBusTag, LOG_INFO, kFn, "PairingBus::onPlug still paired, so connecting instead");
  } else {
    xLog(kPairingBusTag, LOG_INFO, kFn, "PairingBus::onPlug producing onPlug event");
    announce_plug(wrapped.device);
  }
  xLog(kPairingBusTag, LOG_INFO, kFn, "PairingBus::onPlug exit");
}

void PairingBus::onUnplug(std::shared_ptr<IHardwareDevice> device) {
  static constexpr const char* kFn = "dovod::PairingBus::onUnplug";
  if (!device) return;
  const std::string path = device->path();
  xLog(kPairingBusTag, LOG_INFO, kFn, "PairingBus::onUnplug enter (pid = 0x%x)", device->pid());
  std::shared_ptr<PairingDevice> wrapper;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = wrapped_.find(path); it != wrapped_.end()) wrapper = it->second;
  }
  if (!wrapper) {
    // Everything passed on is wrapped, so the listeners hold nothing of this path: a piece of a
    // combined device, or a device already unplugged when its pairing ended.
    xLog(kPairingBusTag, LOG_DEBUG, kFn, "PairingBus::onUnplug ignoring a device it does not hold");
  } else if (wrapper->is_bluetooth() && wrapper->bluetooth()->verify_pairing()) {
    xLog(kPairingBusTag, LOG_INFO, kFn, "PairingBus::onUnplug still paired, so disconnecting instead");
    wrapper->detach();
  } else {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Only the wrapper looked at is dropped: the path may have been plugged again meanwhile.
      if (auto it = wrapped_.find(path); it != wrapped_.end() && it->second == wrapper) wrapped_.erase(it);
      // Only Bluetooth devices were ever recorded, so only they are erased from known_.
      if (wrapper->is_bluetooth() && known_.erase(path)) save_known_locked();
    }
    xLog(kPairingBusTag, LOG_INFO, kFn, "PairingBus::onUnplug producing onUnplug event");
    announce_unplug(wrapper);
  }
  xLog(kPairingBusTag, LOG_INFO, kFn, "PairingBus::onUnplug exit");
}

void PairingBus::onPowerChange(bool standBy) {
  xLog(kPairingBusTag, LOG_INFO, "dovod::PairingBus::onPowerChange", "PairingBus::onPowerChange(standBy=%d)", standBy ? 1 : 0);
  Producer<IHardwareBus::PlugUnplug>::produce([standBy](IHardwareBus::PlugUnplug* s) { s->onPowerChange(standBy); },
                                              "PairingBus::PlugUnplug::onPowerChange");
}

// An arrival is only logged; the devices behind a radio come through the bus beneath as plug
// events.
void PairingBus::onRadioArrival(std::string radio) {
  xLog(kPairingBusTag, LOG_INFO, "dovod::PairingBus::onRadioArrival", "PairingBus::onRadioArrival %s", radio.c_str());
}

void PairingBus::onRadioRemoval(std::string radio) {
  xLog(kPairingBusTag, LOG_INFO, "dovod::PairingBus::onRadioRemoval", "PairingBus::onRadioRemoval %s", radio.c_str());
  std::vector<std::shared_ptr<PairingDevice>> bluetooth;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [path, wrapper] : wrapped_) {
      if (wrapper->is_bluetooth()) bluetooth.push_back(wrapper);
    }
  }
  for (const auto& wrapper : bluetooth) {
    // Each drop of a matching device takes mutex_ on its own, outside the loop's snapshot.
    if (wrapper->radio() != radio) continue;
    xLog(kPairingBusTag, LOG_INFO, "dovod::PairingBus::onRadioRemoval",
         "PairingBus::onRadioRemoval - pairing went with its radio: %s", wrapper->path().c_str());
    drop(wrapper->path());
  }
  // Recorded devices of that radio that are not present lose their pairing as well.
  std::lock_guard<std::mutex> lock(mutex_);
  bool changed = false;
  for (auto it = known_.begin(); it != known_.end();) {
    // Paths still in wrapped_ keep their entry; they are either of another radio or were not
    // dropped above.
    if (it->second.radio == radio && !wrapped_.count(it->first)) {
      it = known_.erase(it);
      changed = true;
    } else {
      ++it;
    }
  }
  if (changed) save_known_locked();
}

}  // namespace dovod
