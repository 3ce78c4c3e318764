/*
 * Keeps the state of one pairing and changes it only through apply, which takes what the daemon
 * says now. refresh asks the bus through a weak reference, and the verify methods return the flags
 * after that ask. Serialised applies produce each connect, disconnect or unpair once, and a device
 * that became unpaired never changes again. A removed adapter is applied as an empty, unpaired
 * state naming that adapter.
 */
#include "Source/Linux/BluezBluetoothDevice.h"

#include <utility>

#include "Source/Linux/BluezBluetoothBus.h"
#include "dovod/xLog.h"

namespace dovod {
namespace {

constexpr const char* kBtDeviceTag = "BluezBluetoothDevice";

}  // namespace

BluezBluetoothDevice::BluezBluetoothDevice(std::weak_ptr<BluezBluetoothBus> bus, std::string object_path,
                                           std::string address, bool low_energy, const BluezPairingState& state)
    : bus_(std::move(bus)),
      object_path_(std::move(object_path)),
      address_(std::move(address)),
      low_energy_(low_energy),
      paired_(state.paired),
      connected_(state.paired && state.connected),
      adapter_(state.adapter),
      name_(state.name) {
  xLog(kBtDeviceTag, LOG_INFO, "dovod::BluezBluetoothDevice::BluezBluetoothDevice",
       "BluezBluetoothDevice %s address %s adapter %s paired %d connected %d le %d", object_path_.c_str(),
       address_.c_str(), state.adapter.c_str(), state.paired ? 1 : 0, state.connected ? 1 : 0, low_energy ? 1 : 0);
}

std::string BluezBluetoothDevice::connected_radio() {
  std::lock_guard<std::mutex> lock(mutex_);
  return adapter_;
}

std::string BluezBluetoothDevice::name() {
  std::lock_guard<std::mutex> lock(mutex_);
  return name_;
}

bool BluezBluetoothDevice::radio_present() {
  auto bus = bus_.lock();
  // Once the bus is gone, no radio is present.
  return bus && bus->radio_present(connected_radio());
}

void BluezBluetoothDevice::refresh() {
  auto bus = bus_.lock();
  if (!bus) return;
  // When the daemon cannot be asked, pairing_state gives nothing and the flags keep their last
  // values.
  if (auto state = bus->pairing_state(object_path_)) apply(*state);
}

bool BluezBluetoothDevice::verify_pairing() {
  refresh();
  return paired_;
}

bool BluezBluetoothDevice::verify_connection_following_timeout() {
  refresh();
  return connected_;
}

void BluezBluetoothDevice::apply(const BluezPairingState& state) {
  static constexpr const char* kFn = "dovod::BluezBluetoothDevice::apply";
  std::lock_guard<std::mutex> serial(apply_mutex_);
  // An unpaired object ignores every later state, so BtUnpair is produced at most once.
  if (!paired_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty adapter or name keeps the value already held, since the daemon may not report one.
    if (!state.adapter.empty()) adapter_ = state.adapter;
    if (!state.name.empty()) name_ = state.name;
  }
  const bool was_connected = connected_;
  paired_ = state.paired;
  // For example, paired=false with connected=true gives connected_ false; if the link was up,
  // onBtDisconnect is produced before onBtUnpair.
  connected_ = state.paired && state.connected;
  if (was_connected != connected_) {
    xLog(kBtDeviceTag, LOG_INFO, kFn, "BluezBluetoothDevice::apply %s %s", object_path_.c_str(),
         connected_ ? "connected" : "disconnected");
    if (connected_) {
      Producer<BtConnect>::produce([](BtConnect* s) { s->onBtConnect(); }, "BluezBluetoothDevice::BtConnect::onBtConnect");
    } else {
      Producer<BtConnect>::produce([](BtConnect* s) { s->onBtDisconnect(); },
                                   "BluezBluetoothDevice::BtConnect::onBtDisconnect");
    }
  }
  if (!paired_) {
    xLog(kBtDeviceTag, LOG_INFO, kFn, "BluezBluetoothDevice::apply %s unpaired", object_path_.c_str());
    Producer<BtUnpair>::produce([](BtUnpair* s) { s->onBtUnpair(); }, "BluezBluetoothDevice::BtUnpair::onBtUnpair");
  }
}

void BluezBluetoothDevice::onRadioRemoval(std::string radio) {
  // Removals of other adapters leave this pairing alone.
  if (radio != connected_radio()) return;
  BluezPairingState gone;
  // The paired flag stays false, so apply produces a disconnect if the link was up and then the
  // unpair.
  gone.adapter = radio;
  apply(gone);
}

}  // namespace dovod
