/*
 * Keeps one pairing's state and turns each fresh answer from the bus into events. The methods that
 * ask the stack lock the weak bus and, while it lives, pass the answer of
 * get_connect_state_via_bgdi through apply, the one place where state changes and events are
 * produced; once the bus is gone they answer from the last state known. apply is serialised by
 * apply_mutex_, while radio_ and name_ sit under mutex_ so that their getters may be called from
 * any thread. A radio's removal goes through apply as an unpaired answer naming that radio.
 */
#include "Source/Windows/BluetoothMicrosoftDevice.h"

#include <utility>

#include "Source/Windows/BluetoothMicrosoftBus.h"
#include "dovod/xLog.h"

namespace dovod {
namespace {

constexpr const char* kTag = "BluetoothMicrosoftDevice";

}  // namespace

// The state found at discovery is taken without events; a device that starts unpaired keeps its
// paired and connected flags, since apply returns early for it.
BluetoothMicrosoftDevice::BluetoothMicrosoftDevice(std::weak_ptr<BluetoothMicrosoftBus> bus, std::string instance,
                                                   std::uint64_t address, bool low_energy,
                                                   const BluetoothPairingState& state)
    : bus_(std::move(bus)),
      instance_(std::move(instance)),
      address_(address),
      low_energy_(low_energy),
      paired_(state.paired),
      connected_(state.connected),
      radio_(state.radio),
      name_(state.name) {
  xLog(kTag, LOG_INFO, "dovod::BluetoothMicrosoftDevice::BluetoothMicrosoftDevice",
       "BluetoothMicrosoftDevice %s address %012llx radio %s paired %d connected %d", instance_.c_str(),
       static_cast<unsigned long long>(address_), state.radio.c_str(), state.paired ? 1 : 0, state.connected ? 1 : 0);
}

std::string BluetoothMicrosoftDevice::connected_radio() {
  std::lock_guard<std::mutex> lock(mutex_);
  return radio_;
}

std::string BluetoothMicrosoftDevice::name() {
  std::lock_guard<std::mutex> lock(mutex_);
  return name_;
}

bool BluetoothMicrosoftDevice::radio_present() {
  // False once the bus is gone; otherwise the bus judges the radio last recorded, which is empty
  // while none is known.
  auto bus = bus_.lock();
  return bus && bus->radio_present(connected_radio());
}

std::string BluetoothMicrosoftDevice::find_radio_via_pnp() {
  auto bus = bus_.lock();
  return bus ? bus->find_radio_via_pnp(instance_) : std::string();
}

bool BluetoothMicrosoftDevice::refresh() {
  auto bus = bus_.lock();
  // Without the bus nothing is asked and no event is produced: the last paired state is the
  // answer.
  if (!bus) return paired_;
  apply(bus->get_connect_state_via_bgdi(address_));
  return paired_;
}

bool BluetoothMicrosoftDevice::verify_pairing() { return refresh(); }

bool BluetoothMicrosoftDevice::verify_connection_following_timeout() {
  // After the refresh the flag holds the fresh answer, or the last one known when the bus is gone.
  refresh();
  return connected_;
}

void BluetoothMicrosoftDevice::resolve_unknown_connected_radio() {
  // Only a device with no radio recorded asks again, because apply reports a resolved radio only
  // when radio_ was empty before.
  if (!connected_radio().empty()) return;
  refresh();
}

void BluetoothMicrosoftDevice::apply(const BluetoothPairingState& state) {
  static constexpr const char* kFn = "dovod::BluetoothMicrosoftDevice::apply";
  // Held across the reads of the old flags and the writes: of two threads applying the same
  // answer, the second sees the new flags and produces nothing.
  std::lock_guard<std::mutex> serial(apply_mutex_);
  const bool was_paired = paired_;
  const bool was_connected = connected_;
  bool resolved = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // An answer without a radio keeps the last one known. resolved is set only on the step from no
    // radio to one; a move from one radio to another produces no resolve event.
    if (!state.radio.empty() && state.radio != radio_) {
      resolved = radio_.empty();
      radio_ = state.radio;
    }
    if (!state.name.empty()) name_ = state.name;
  }
  // A lost pairing is final for this object: the device comes back, if at all, as a new one.
  if (!was_paired) return;
  paired_ = state.paired;
  // A link counts only while paired: an answer of connected but unpaired gives disconnected, so a
  // connected device losing its pairing produces onBtDisconnect and then onBtUnpair.
  connected_ = state.paired && state.connected;
  if (resolved) {
    xLog(kTag, LOG_INFO, kFn, "BluetoothMicrosoftDevice::apply radio resolved for %s", instance_.c_str());
    Producer<BtConnect>::produce([](BtConnect* s) { s->onBtPairingResolve(); },
                                 "BluetoothMicrosoftDevice::BtConnect::onBtPairingResolve");
  }
  if (was_connected != connected_) {
    xLog(kTag, LOG_INFO, kFn, "BluetoothMicrosoftDevice::apply %s %s", instance_.c_str(),
         connected_ ? "connected" : "disconnected");
    if (connected_) {
      Producer<BtConnect>::produce([](BtConnect* s) { s->onBtConnect(); }, "BluetoothMicrosoftDevice::BtConnect::onBtConnect");
    } else {
      Producer<BtConnect>::produce([](BtConnect* s) { s->onBtDisconnect(); },
                                   "BluetoothMicrosoftDevice::BtConnect::onBtDisconnect");
    }
  }
  // After this paired_ is false and later calls return early, so onBtUnpair is produced at most
  // once per object.
  if (!paired_) {
    xLog(kTag, LOG_INFO, kFn, "BluetoothMicrosoftDevice::apply %s unpaired", instance_.c_str());
    Producer<BtUnpair>::produce([](BtUnpair* s) { s->onBtUnpair(); }, "BluetoothMicrosoftDevice::BtUnpair::onBtUnpair");
  }
}

// The radio's identity does not matter: any arrival gives a device with no radio recorded a chance
// to find one.
void BluetoothMicrosoftDevice::onRadioArrival(std::string) { resolve_unknown_connected_radio(); }

// Only the removal of the radio recorded for this device counts.
void BluetoothMicrosoftDevice::onRadioRemoval(std::string radio) {
  if (radio != connected_radio()) return;
  // The stack cannot be asked through a radio that is gone: its pairings went with it.
  BluetoothPairingState gone;
  // The answer is unpaired and unconnected but names the same radio, so radio_ stays and apply
  // produces onBtDisconnect if the link was up, then onBtUnpair.
  gone.radio = radio;
  apply(gone);
}

}  // namespace dovod
