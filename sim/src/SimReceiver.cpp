/*
 * Simulates a wireless receiver between the host and simulated paired devices. Host reports
 * addressed to the keyboard's or mouse's slot are given the direct index and handed to that
 * device; other reports, and register requests at the direct index, are handled here after the
 * configured host-to-device delay. Devices answer through per-slot Uplink objects, and their
 * reports are stamped with the slot's index and delivered to the host collections on the scheduler
 * thread. Pairing, replacement and link changes rewrite the slot table under the mutex and, when
 * notifying() allows, queue connection notifications with the device-to-host delay. create() is
 * needed because uplinks must hold a live shared_ptr weakly.
 */
#include "sim/SimReceiver.h"

#include "CollectionSet.h"
#include "Scheduler.h"
#include "sim/KeyboardUplink.h"
#include "sim/SimKeyboard.h"
#include "sim/SimMouse.h"

namespace sim {
namespace {

// Falls back to row 0 when the scenario has no receiver or names a row past the end of kReceivers,
// so the reference returned always points into the table.
const dovod::maker::ReceiverRow& row_of(const Scenario& scenario) {
  const std::size_t row = scenario.receiver ? scenario.receiver->row : 0;
  return dovod::maker::kReceivers[row < dovod::maker::kReceivers.size() ? row : 0];
}

// The configured keyboard slot is kept only if it lies in [0, slots) of the chosen row; anything
// else, including a negative slot, becomes slot 0.
int keyboard_slot_of(const Scenario& scenario) {
  const int slot = scenario.receiver ? scenario.receiver->keyboard_slot : 0;
  return slot >= 0 && slot < row_of(scenario).slots ? slot : 0;
}

}  // namespace

// A simulated device's slot as its uplink. It holds the receiver weakly: the receiver owns it.
class SimReceiver::Uplink : public KeyboardUplink {
 public:
  // The slot is fixed at construction, so every report this uplink carries is attributed to the
  // same receiver slot.
  Uplink(std::weak_ptr<SimReceiver> receiver, int slot) : receiver_(std::move(receiver)), slot_(slot) {}
  void deliver(const Bytes& report) override {
    // Once the receiver is gone, lock() fails and the report is silently dropped rather than
    // reaching a destroyed object.
    if (auto receiver = receiver_.lock()) receiver->from_device(slot_, report);
  }
  void link_changed(bool up) override {
    if (auto receiver = receiver_.lock()) receiver->device_link(slot_, up);
  }

 private:
  const std::weak_ptr<SimReceiver> receiver_;
  const int slot_;
};

// Uplinks are built here and not in the constructor, because they need a weak_ptr to a receiver
// already owned by a shared_ptr.
std::shared_ptr<SimReceiver> SimReceiver::create(const Scenario& scenario, std::shared_ptr<SimKeyboard> keyboard) {
  auto receiver = std::make_shared<SimReceiver>(scenario, std::move(keyboard));
  receiver->uplink_ = std::make_shared<Uplink>(receiver, receiver->keyboard_slot_);
  receiver->keyboard_->set_uplink(receiver->uplink_);
  // mouse_ is set only when the constructor accepted a mouse setup, so a scenario without one gets
  // no mouse uplink.
  if (receiver->mouse_) {
    receiver->mouse_uplink_ = std::make_shared<Uplink>(receiver, receiver->mouse_slot_);
    receiver->mouse_->set_uplink(receiver->mouse_uplink_);
  }
  return receiver;
}

// The slot table gets one entry per slot of the chosen row, and the keyboard's slot is always
// valid for it because keyboard_slot_of clamps it.
SimReceiver::SimReceiver(const Scenario& scenario, std::shared_ptr<SimKeyboard> keyboard)
    : timing_(scenario.timing),
      row_(row_of(scenario)),
      keyboard_slot_(keyboard_slot_of(scenario)),
      keyboard_(std::move(keyboard)),
      slots_(static_cast<std::size_t>(row_.slots)),
      collections_(std::make_unique<CollectionSet>()),
      scheduler_(std::make_unique<Scheduler>()) {
  Slot& mine = slots_[static_cast<std::size_t>(keyboard_slot_)];
  mine.pid = dovod::maker::kKeyboardPid;
  mine.keyboard = true;
  // The keyboard slot's initial link state follows the keyboard's own reachability instead of a
  // scenario value.
  mine.link_up = keyboard_->reachable();
  if (scenario.receiver) {
    mine.value = scenario.receiver->keyboard_slot_value;
    phantom_ = scenario.receiver->phantom_devices;
    for (const PairedDevice& other : scenario.receiver->others) {
      // Paired devices with out-of-range slots, or aimed at the keyboard's slot, are skipped; two
      // entries for one slot leave the later one in place.
      if (other.slot < 0 || other.slot >= row_.slots || other.slot == keyboard_slot_) continue;
      slots_[static_cast<std::size_t>(other.slot)] = {other.wireless_pid, false, other.link_up, other.slot_value};
    }
    const std::optional<MouseSetup>& mouse = scenario.receiver->mouse;
    // The mouse is set up after the other paired devices, so a mouse slot shared with one of them
    // overwrites it; a mouse on the keyboard's slot or out of range is ignored.
    if (mouse && mouse->slot >= 0 && mouse->slot < row_.slots && mouse->slot != keyboard_slot_) {
      mouse_slot_ = mouse->slot;
      mouse_ = std::make_shared<SimMouse>(*mouse, timing_);
      // The mouse slot always starts with its link up, whatever the scenario's other devices say.
      slots_[static_cast<std::size_t>(mouse_slot_)] = {kMouseWirelessPid, false, true, mouse->slot_value, true};
    }
  }
}

SimReceiver::~SimReceiver() {
  // Detaching the mouse first makes its later reports find no uplink; queued scheduler tasks were
  // bound through weak_from_this() and the scheduler is stopped last.
  if (mouse_) mouse_->set_uplink({});
  scheduler_->stop();
}

bool SimReceiver::on_delivery_thread() const { return scheduler_->on_own_thread(); }

// Reports shorter than a short report are refused; every longer one is accepted and returns true,
// whether a device takes it or it is handled here later.
bool SimReceiver::receive(const Bytes& report) {
  if (report.size() < kShortReportLength) return false;
  const Byte index = report[1];
  if (index == kDirectDeviceIndex) {
    scheduler_->after(std::chrono::milliseconds(timing_.host_to_device_ms), weak_from_this(),
                      [this, report] { handle_register(report); });
    return true;
  }
  bool to_keyboard = false;
  bool to_mouse = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A host index is the slot plus one, so keyboard slot 2 is addressed as index 3; the slot must
    // also still be flagged as the keyboard's, since pairing over it clears that flag.
    to_keyboard = index == keyboard_slot_ + 1 && slots_[static_cast<std::size_t>(keyboard_slot_)].keyboard;
    to_mouse = mouse_ && index == mouse_slot_ + 1 && slots_[static_cast<std::size_t>(mouse_slot_)].mouse;
  }
  // Each device keeps its own wire latency; the receiver only swaps the address.
  if (to_keyboard || to_mouse) {
    // The copy goes to the device with the direct index, as if the device were wired straight to
    // the host, and no receiver delay is added because the device applies its own.
    Bytes request = report;
    request[1] = kDirectDeviceIndex;
    // A device that refuses the request falls through to the receiver's own paired-device handling
    // below.
    if (to_keyboard ? keyboard_->receive(request) : mouse_->receive(request)) return true;
  }
  scheduler_->after(std::chrono::milliseconds(timing_.host_to_device_ms), weak_from_this(),
                    [this, report] { handle_paired(report); });
  return true;
}

// Expects mutex_ held by the caller and slot within the table; true only while the slot still
// belongs to the simulated keyboard or mouse.
bool SimReceiver::simulated_in(int slot) const {
  const Slot& s = slots_[static_cast<std::size_t>(slot)];
  return slot == keyboard_slot_ ? s.keyboard : slot == mouse_slot_ && s.mouse;
}

// Runs on the scheduler thread with no delay; the check happens there, so a report from a device
// whose slot was re-paired meanwhile is dropped.
void SimReceiver::from_device(int slot, const Bytes& report) {
  scheduler_->after(std::chrono::milliseconds(0), weak_from_this(), [this, slot, report] {
    Bytes relayed = report;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!simulated_in(slot) || relayed.size() < 2) return;
      // The device sends with the direct index; the receiver rewrites it to slot plus one so the
      // host sees which paired device answered.
      relayed[1] = static_cast<Byte>(slot + 1);
    }
    // Delivery happens after the lock is released, so collection callbacks never run while mutex_
    // is held.
    collections_->deliver(relayed);
  });
}

void SimReceiver::device_link(int slot, bool up) {
  scheduler_->after(std::chrono::milliseconds(0), weak_from_this(), [this, slot, up] {
    Bytes notification;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!simulated_in(slot)) return;
      slots_[static_cast<std::size_t>(slot)].link_up = up;
      // The link state is always recorded, but the host only hears about it when notifying() is
      // true; an empty notification means nothing is delivered.
      if (notifying()) notification = connection_of(slot);
    }
    if (!notification.empty()) collections_->deliver(notification);
  });
}

// Every report gets the same device-to-host delay; an empty vector queues nothing.
void SimReceiver::send(std::vector<Bytes> reports) {
  for (Bytes& report : reports) {
    scheduler_->after(std::chrono::milliseconds(timing_.device_to_host_ms), weak_from_this(),
                      [this, report = std::move(report)] { collections_->deliver(report); });
  }
}

// Clears both short registers and closes the pairing lock; the slot table and phantom count are
// left as they are.
void SimReceiver::unplugged() {
  std::lock_guard<std::mutex> lock(mutex_);
  reg0_ = {};
  reg3_ = {};
  lock_open_ = false;
}

SimReceiver::ShortRegister SimReceiver::register_value(Byte address) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Address 0x03 reads reg3_; every other address reads reg0_.
  return address == 0x03 ? reg3_ : reg0_;
}

bool SimReceiver::lock_open() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lock_open_;
}

unsigned SimReceiver::slot_pid(int slot) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Out-of-range slots read as pid 0 instead of indexing past the table.
  return slot >= 0 && slot < row_.slots ? slots_[static_cast<std::size_t>(slot)].pid : 0;
}

// Builds the same set-short request a host would send at the direct index and routes it through
// handle_register after the host-to-device delay.
void SimReceiver::foreign_register_write(Byte address, ShortRegister value) {
  const Bytes request = {kShortReportId, kDirectDeviceIndex, kSetShort, address, value[0], value[1], value[2]};
  scheduler_->after(std::chrono::milliseconds(timing_.host_to_device_ms), weak_from_this(),
                    [this, request] { handle_register(request); });
}

void SimReceiver::pairing_lock_changed(Byte state, Byte error) {
  std::vector<Bytes> out;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Any nonzero state counts as open.
    lock_open_ = state != 0;
    if (notifying()) out.push_back({kShortReportId, kDirectDeviceIndex, kLockChange, state, error, 0, 0});
  }
  send(std::move(out));
}

bool SimReceiver::pair(int slot, unsigned wireless_pid) {
  std::vector<Bytes> out;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Pairing needs an open lock and an in-range slot; otherwise nothing changes and false is
    // returned.
    if (!lock_open_ || slot < 0 || slot >= row_.slots) return false;
    // The new entry is not the keyboard's, so pairing over the keyboard's or mouse's slot makes
    // simulated_in false and that device's reports are dropped from then on.
    slots_[static_cast<std::size_t>(slot)] = {wireless_pid, false, true, 0};
    lock_open_ = false;
    if (notifying()) {
      // The connection notification comes before the lock-closed notification, and both reach the
      // host with the device-to-host delay.
      out.push_back(connection_of(slot));
      out.push_back({kShortReportId, kDirectDeviceIndex, kLockChange, 0, 0, 0, 0});
    }
  }
  send(std::move(out));
  return true;
}

void SimReceiver::replace_device(int slot, unsigned wireless_pid) {
  std::vector<Bytes> out;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (slot < 0 || slot >= row_.slots) return;
    // Unlike pair(), this needs no open lock and leaves the lock state unchanged.
    slots_[static_cast<std::size_t>(slot)] = {wireless_pid, false, true, 0};
    if (notifying()) out.push_back(connection_of(slot));
  }
  send(std::move(out));
}

void SimReceiver::set_phantom_devices(int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  phantom_ = count;
}

void SimReceiver::send_report(Bytes report) { send({std::move(report)}); }

// Byte layout after the report id: device index, connection code, type code, link state (0 when
// up), then the pid low byte first; pid 0x1234 gives 0x34 then 0x12.
Bytes SimReceiver::connection_notification(int index, int type_code, unsigned wireless_pid, bool link_up) {
  return {kShortReportId,
          static_cast<Byte>(index),
          kConnection,
          static_cast<Byte>(type_code),
          link_up ? Byte{0} : kLinkNotEstablished,
          static_cast<Byte>(wireless_pid),
          static_cast<Byte>(wireless_pid >> 8)};
}

// Expects slot in range; the index sent is slot plus one, and the type code comes from the
// receiver's row, not the device.
Bytes SimReceiver::connection_of(int slot) const {
  const Slot& s = slots_[static_cast<std::size_t>(slot)];
  return connection_notification(slot + 1, row_.type_code, s.pid, s.link_up);
}

}  // namespace sim
