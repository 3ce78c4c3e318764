/*
 * Wraps one hardware device as the device the manager holds and, when a Bluetooth device is given,
 * joins it with that device's link and pairing state. Queries, I/O and subscriptions go to the
 * attached collection, which inner() copies out from under state_mutex_. Answers learnt earlier
 * (pid, name, radio) are cached for when nothing is attached or the collection does not know them
 * yet. The wrapper subscribes directly to the collection only while it has listeners for that
 * event, and relays Read, Write and Connect events back with itself as the device. For a Bluetooth
 * device, detach and reattach swap the collection under subscription_mutex_, carrying over the
 * listening flags and the wish to be open, and announce_connection_state reports only changes in
 * the joined state.
 */
#include "Source/PairingDevice.h"

#include <utility>

#include "dovod/LastError.h"
#include "dovod/xLog.h"

namespace dovod {
namespace {

// Log tag shared by every message of this file.
constexpr const char* kPairingDeviceTag = "PairingDevice";

// Kind reported for the device: the collection's own bus type when no Bluetooth device is joined,
// otherwise 3 for Low Energy and 2 for classic Bluetooth, whatever the collection says.
int kind_of(IHardwareDevice& inner, const std::shared_ptr<IBluetoothDevice>& bluetooth) {
  if (!bluetooth) return inner.bus_type();
  return bluetooth->low_energy() ? 3 : 2;
}

// The collection's product name wins; the Bluetooth device's name is used only when the collection
// gives an empty one, and the result stays empty when both are empty.
std::string name_of(IHardwareDevice& inner, const std::shared_ptr<IBluetoothDevice>& bluetooth) {
  std::string name = inner.product_name();
  if (name.empty() && bluetooth) name = bluetooth->name();
  return name;
}

}  // namespace

// The only caller of start shown here, so a device built through create follows its Bluetooth
// events before anyone holds it.
std::shared_ptr<PairingDevice> PairingDevice::create(std::weak_ptr<IHardwareBus> bus,
                                                     std::shared_ptr<IHardwareDevice> inner,
                                                     std::shared_ptr<IBluetoothDevice> bluetooth,
                                                     UnpairedCall unpaired) {
  // make_shared gives the object a shared owner before start runs, which is what the
  // weak_from_this calls of the event paths need to reach it.
  auto device = std::make_shared<PairingDevice>(std::move(bus), std::move(inner), std::move(bluetooth), std::move(unpaired));
  device->start();
  return device;
}

// Members initialise in declaration order. path_ and kind_ come before inner_, so they read the
// parameter before it is moved; pid_ and product_name_ come after and read inner_.
PairingDevice::PairingDevice(std::weak_ptr<IHardwareBus> bus, std::shared_ptr<IHardwareDevice> inner,
                             std::shared_ptr<IBluetoothDevice> bluetooth, UnpairedCall unpaired)
    : bus_(std::move(bus)),
      bluetooth_(std::move(bluetooth)),
      unpaired_(std::move(unpaired)),
      path_(inner->path()),
      kind_(kind_of(*inner, bluetooth_)),
      inner_(std::move(inner)),
      pid_(inner_->pid()),
      product_name_(name_of(*inner_, bluetooth_)) {
  static constexpr const char* kFn = "dovod::PairingDevice::PairingDevice";
  // A transparent device never touches bt_connected_, which stays true, and takes no radio.
  if (!bluetooth_) {
    xLog(kPairingDeviceTag, LOG_DEBUG, kFn, "PairingDevice constructor, non bluetooth bus type %d", kind_);
    return;
  }
  // Link state and radio are seeded from the Bluetooth device now; later they change only through
  // onBtConnect, onBtDisconnect and radio().
  bt_connected_ = bluetooth_->connected();
  radio_ = bluetooth_->connected_radio();
  xLog(kPairingDeviceTag, LOG_INFO, kFn, "PairingDevice constructor, bluetooth bus type %d, radio %s, connected %d",
       kind_, radio_.c_str(), bt_connected_ ? 1 : 0);
}

// Seeding announced_connected_ with the current joined state means the first
// announce_connection_state reports only a real change, not the state the device already had.
void PairingDevice::start() {
  if (!bluetooth_) return;
  announced_connected_ = connected();
  // Without these events the device would not learn of a lost link or pairing, but it still works.
  if (!Subscriber<IBluetoothDevice::BtConnect>::subscribe(bluetooth_, Direct) ||
      !Subscriber<IBluetoothDevice::BtUnpair>::subscribe(bluetooth_, Direct)) {
    // Failure is only logged: the device is still usable, but bt_connected_ then keeps its initial
    // value.
    xLog(kPairingDeviceTag, LOG_WARNING, "dovod::PairingDevice::start",
         "PairingDevice::start could not follow the bluetooth device, err=%d", to_int(last_error().code));
  }
}

// All three collection events are unsubscribed whatever the listening flags say. The lock keeps a
// concurrent detach, reattach or subscription change from working on inner_ meanwhile.
PairingDevice::~PairingDevice() {
  // A collection or Bluetooth device that outlives this wrapper must not relay into it any more.
  std::lock_guard<std::recursive_mutex> subscriptions(subscription_mutex_);
  if (inner_) {
    Subscriber<IHardwareDevice::Read>::unsubscribe(inner_);
    Subscriber<IHardwareDevice::Write>::unsubscribe(inner_);
    Subscriber<IHardwareDevice::Connect>::unsubscribe(inner_);
  }
  if (bluetooth_) {
    Subscriber<IBluetoothDevice::BtConnect>::unsubscribe(bluetooth_);
    Subscriber<IBluetoothDevice::BtUnpair>::unsubscribe(bluetooth_);
  }
}

// A pid of 0 from the collection, or no collection at all, leaves the cached pid_ in place. For
// example, a collection that answers 0 before it is first opened still yields the pid it gave at
// construction.
unsigned PairingDevice::pid() {
  const auto device = inner();
  const unsigned pid = device ? device->pid() : 0;
  std::lock_guard<std::mutex> lock(state_mutex_);
  if (pid != 0) pid_ = pid;
  return pid_;
}

// Same caching as pid(), with an empty name meaning unknown; the Bluetooth name is the fallback
// through name_of.
std::string PairingDevice::product_name() {
  const auto device = inner();
  std::string name = device ? name_of(*device, bluetooth_) : std::string();
  std::lock_guard<std::mutex> lock(state_mutex_);
  if (!name.empty()) product_name_ = std::move(name);
  return product_name_;
}

// A Bluetooth device's kind is fixed at construction. A transparent one asks its collection each
// time and falls back to the kind it had at construction when detached.
int PairingDevice::bus_type() {
  if (bluetooth_) return kind_;
  const auto device = inner();
  return device ? device->bus_type() : kind_;
}

// Callers get their own reference, so they use the collection without holding the lock and it
// stays alive even if detach drops it meanwhile.
std::shared_ptr<IHardwareDevice> PairingDevice::inner() {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return inner_;
}

// The Bluetooth device is asked before taking the lock because nothing is called while
// state_mutex_ is held; an empty answer keeps the last radio.
std::string PairingDevice::radio() {
  std::string now = bluetooth_ ? bluetooth_->connected_radio() : std::string();
  std::lock_guard<std::mutex> lock(state_mutex_);
  if (!now.empty()) radio_ = now;
  return radio_;
}

// For Bluetooth both the link and the collection must be up; a detached device answers false
// because inner() is empty.
bool PairingDevice::connected() {
  if (!bluetooth_) {
    xLog(kPairingDeviceTag, LOG_VERBOSE, "dovod::PairingDevice::connected",
         "device is not bluetooth so treating device the same as if bt_connected were true");
  } else if (!bt_connected_) {
    return false;
  }
  const auto device = inner();
  return device && device->connected();
}

// Works only for Bluetooth devices. The compare and update of announced_connected_ happen together
// under the lock, so two threads seeing the same change produce it once, and the event itself is
// produced after the lock is released.
void PairingDevice::announce_connection_state() {
  if (!bluetooth_) return;
  const bool now = connected();
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    if (now == announced_connected_) return;
    announced_connected_ = now;
  }
  // weak_from_this fails while the wrapper is being destroyed, and then no event goes out.
  const auto self = weak_from_this().lock();
  if (!self) return;
  xLog(kPairingDeviceTag, LOG_INFO, "dovod::PairingDevice::announce_connection_state",
       "PairingDevice::announce_connection_state %s %s", path_.c_str(), now ? "connected" : "disconnected");
  if (now) {
    Producer<IHardwareDevice::Connect>::produce([self](IHardwareDevice::Connect* s) { s->onConnect(self); },
                                                "PairingDevice::Connect::onConnect");
  } else {
    Producer<IHardwareDevice::Connect>::produce([self](IHardwareDevice::Connect* s) { s->onDisconnect(self); },
                                                "PairingDevice::Connect::onDisconnect");
  }
}

// The flag records that the wrapper wants event E from whatever collection is attached. While
// detached, the flag is set without subscribing, and reattach subscribes the returning collection.
// False only when subscribing to an attached collection fails, and then the flag stays clear.
template <class E>
bool PairingDevice::listen_to(const std::shared_ptr<IHardwareDevice>& inner, bool& flag) {
  if (flag) return true;
  if (inner && !Subscriber<E>::subscribe(inner, Direct)) return false;
  flag = true;
  return true;
}

// Unsubscribes from the collection attached now, if any; the flag is cleared even while detached,
// so a later reattach does not listen.
template <class E>
void PairingDevice::stop_listening(bool& flag) {
  if (!flag) return;
  if (auto device = inner()) Subscriber<E>::unsubscribe(device);
  flag = false;
}

// The collection is taken out under both locks, but its subscriptions are dropped outside
// state_mutex_, because nothing is called while that lock is held.
void PairingDevice::detach() {
  std::shared_ptr<IHardwareDevice> old;
  {
    std::lock_guard<std::recursive_mutex> subscriptions(subscription_mutex_);
    {
      std::lock_guard<std::mutex> lock(state_mutex_);
      old = std::move(inner_);
      inner_.reset();
    }
    // A second detach finds nothing and returns without logging, closing or announcing.
    if (!old) return;
    Subscriber<IHardwareDevice::Read>::unsubscribe(old);
    Subscriber<IHardwareDevice::Write>::unsubscribe(old);
    Subscriber<IHardwareDevice::Connect>::unsubscribe(old);
  }
  xLog(kPairingDeviceTag, LOG_INFO, "dovod::PairingDevice::detach", "PairingDevice::detach %s", path_.c_str());
  // Closing comes after the unsubscribes, so events the collection emits while closing are not
  // relayed. The announcement then reports a disconnection because inner() is now empty.
  old->close();
  announce_connection_state();
}

// An empty collection is ignored, and so is a reattach while one is still attached: the first
// collection is never replaced.
void PairingDevice::reattach(std::shared_ptr<IHardwareDevice> inner) {
  static constexpr const char* kFn = "dovod::PairingDevice::reattach";
  if (!inner) return;
  bool open_now = false;
  {
    std::lock_guard<std::recursive_mutex> subscriptions(subscription_mutex_);
    {
      std::lock_guard<std::mutex> lock(state_mutex_);
      if (inner_) return;
      inner_ = inner;
      // The wish to be open is read together with the swap, so an open() or close() racing with
      // reattach is seen either before or after it.
      open_now = open_wanted_;
    }
    xLog(kPairingDeviceTag, LOG_INFO, kFn, "PairingDevice::reattach %s", path_.c_str());
    // Listening first, so that nothing the collection reads after opening is lost.
    if ((reading_ && !Subscriber<IHardwareDevice::Read>::subscribe(inner, Direct)) ||
        (logging_writes_ && !Subscriber<IHardwareDevice::Write>::subscribe(inner, Direct)) ||
        (relaying_connect_ && !Subscriber<IHardwareDevice::Connect>::subscribe(inner, Direct))) {
      xLog(kPairingDeviceTag, LOG_WARNING, kFn, "PairingDevice::reattach could not listen to the collection, err=%d",
           to_int(last_error().code));
    }
  }
  // Opening happens outside both locks; a failure is only logged, and the connection is still
  // announced from whatever state results.
  if (open_now && !inner->open()) {
    xLog(kPairingDeviceTag, LOG_WARNING, kFn, "PairingDevice::reattach could not open the collection, err=%d",
         to_int(last_error().code));
  }
  announce_connection_state();
}

// open_wanted_ is recorded even when nothing is attached, so reattach opens the returning
// collection. Without a collection the answer is true only for a Bluetooth device.
bool PairingDevice::open() {
  std::shared_ptr<IHardwareDevice> device;
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    open_wanted_ = true;
    device = inner_;
  }
  if (!device) return bluetooth_ != nullptr;
  return device->open();
}

// Clearing open_wanted_ keeps a later reattach from opening the collection.
void PairingDevice::close() {
  std::shared_ptr<IHardwareDevice> device;
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    open_wanted_ = false;
    device = inner_;
  }
  if (device) device->close();
}

// Write listeners get the same shape of outcome a collection would give: an empty report with the
// error code and 0 as system error. LastError is set before returning false.
bool PairingDevice::fail_write(ErrorCode code) {
  Producer<IHardwareDevice::Write>::produce([code](IHardwareDevice::Write* s) { s->onWrite({}, code, 0); },
                                            "PairingDevice::Write::onWrite");
  set_last_error(code);
  return false;
}

// Without a collection the failure goes out as a Write event through fail_write; with one, the
// outcome arrives through the collection's Write event, relayed by onWrite while anyone listens.
bool PairingDevice::write(Bytes report, bool blocking) {
  const auto device = inner();
  if (!device) {
    xLog(kPairingDeviceTag, LOG_WARNING, "dovod::PairingDevice::write", "PairingDevice::write exit (false, not connected)");
    return fail_write(ErrorCode::NotConnected);
  }
  return device->write(std::move(report), blocking);
}

bool PairingDevice::verify_connection_following_timeout() {
  // A link reported down fails at once, without asking the collection.
  if (bluetooth_ && !bt_connected_) {
    xLog(kPairingDeviceTag, LOG_WARNING, "dovod::PairingDevice::verify_connection_following_timeout",
         "PairingDevice::verify_connection_following_timeout() exit, false, _realtime_bt_connected is false");
    return false;
  }
  const auto device = inner();
  return device && device->verify_connection_following_timeout();
}

// While detached, these queries answer with the IHardwareDevice defaults rather than the
// collection's last answers.
int PairingDevice::slot_value() {
  const auto device = inner();
  return device ? device->slot_value() : IHardwareDevice::slot_value();
}

int PairingDevice::device_index() {
  const auto device = inner();
  return device ? device->device_index() : IHardwareDevice::device_index();
}

void PairingDevice::before_synchronous_command() {
  if (const auto device = inner()) device->before_synchronous_command();
}

int PairingDevice::command_timeout_ms() {
  const auto device = inner();
  return device ? device->command_timeout_ms() : IHardwareDevice::command_timeout_ms();
}

int PairingDevice::transport_detail() {
  const auto device = inner();
  return device ? device->transport_detail() : IHardwareDevice::transport_detail();
}

void PairingDevice::set_transport_option(int value) {
  if (const auto device = inner()) device->set_transport_option(value);
}

int PairingDevice::receiver_detail() {
  const auto device = inner();
  return device ? device->receiver_detail() : IHardwareDevice::receiver_detail();
}

// While detached the device's own path stands in as the combine key.
std::string PairingDevice::combine_key() {
  const auto device = inner();
  return device ? device->combine_key() : path_;
}

int PairingDevice::piece_bits() {
  const auto device = inner();
  return device ? device->piece_bits() : IHardwareDevice::piece_bits();
}

int PairingDevice::expected_pieces() {
  const auto device = inner();
  return device ? device->expected_pieces() : IHardwareDevice::expected_pieces();
}

int PairingDevice::report_length() {
  const auto device = inner();
  return device ? device->report_length() : IHardwareDevice::report_length();
}

// Holding subscription_mutex_ orders this against detach and reattach, so the listening flag and
// the attached collection agree.
bool PairingDevice::subscribe(Subscriber<IHardwareDevice::Read>* s, int delivery) {
  std::lock_guard<std::recursive_mutex> subscriptions(subscription_mutex_);
  return Producer<IHardwareDevice::Read>::subscribe(s, delivery);
}

// Listening to the wrapper turns into a direct subscription to the collection, made once however
// many listeners follow.
bool PairingDevice::on_subscribe(Subscriber<IHardwareDevice::Read>*) {
  return listen_to<IHardwareDevice::Read>(inner(), reading_);
}

void PairingDevice::unsubscribe(Subscriber<IHardwareDevice::Read>* s) {
  std::lock_guard<std::recursive_mutex> subscriptions(subscription_mutex_);
  Producer<IHardwareDevice::Read>::unsubscribe(s);
  // Only when the last listener leaves does the wrapper stop listening to the collection.
  if (Producer<IHardwareDevice::Read>::subscriber_count() == 0) stop_listening<IHardwareDevice::Read>(reading_);
}

bool PairingDevice::subscribe(Subscriber<IHardwareDevice::Write>* s, int delivery) {
  std::lock_guard<std::recursive_mutex> subscriptions(subscription_mutex_);
  return Producer<IHardwareDevice::Write>::subscribe(s, delivery);
}

bool PairingDevice::on_subscribe(Subscriber<IHardwareDevice::Write>*) {
  return listen_to<IHardwareDevice::Write>(inner(), logging_writes_);
}

void PairingDevice::unsubscribe(Subscriber<IHardwareDevice::Write>* s) {
  std::lock_guard<std::recursive_mutex> subscriptions(subscription_mutex_);
  Producer<IHardwareDevice::Write>::unsubscribe(s);
  if (Producer<IHardwareDevice::Write>::subscriber_count() == 0) stop_listening<IHardwareDevice::Write>(logging_writes_);
}

bool PairingDevice::subscribe(Subscriber<IHardwareDevice::Connect>* s, int delivery) {
  std::lock_guard<std::recursive_mutex> subscriptions(subscription_mutex_);
  return Producer<IHardwareDevice::Connect>::subscribe(s, delivery);
}

bool PairingDevice::on_subscribe(Subscriber<IHardwareDevice::Connect>*) {
  return listen_to<IHardwareDevice::Connect>(inner(), relaying_connect_);
}

void PairingDevice::unsubscribe(Subscriber<IHardwareDevice::Connect>* s) {
  std::lock_guard<std::recursive_mutex> subscriptions(subscription_mutex_);
  Producer<IHardwareDevice::Connect>::unsubscribe(s);
  if (Producer<IHardwareDevice::Connect>::subscriber_count() == 0) {
    stop_listening<IHardwareDevice::Connect>(relaying_connect_);
  }
}

// The report is moved into the lambda once and handed to each subscriber by reference.
void PairingDevice::onRead(Bytes report, bool relayed, unsigned error, unsigned length) {
  Producer<IHardwareDevice::Read>::produce(
      [report = std::move(report), relayed, error, length](IHardwareDevice::Read* s) {
        s->onRead(report, relayed, error, length);
      },
      "PairingDevice::Read::onRead");
}

void PairingDevice::onWrite(Bytes report, ErrorCode error, unsigned system_error) {
  Producer<IHardwareDevice::Write>::produce(
      [report = std::move(report), error, system_error](IHardwareDevice::Write* s) {
        s->onWrite(report, error, system_error);
      },
      "PairingDevice::Write::onWrite");
}

// For Bluetooth the collection's own event is not passed on. It is folded into the joined state,
// so listeners hear only a change of link and collection together. Transparent devices relay it
// with the wrapper, not the collection, as the device.
void PairingDevice::onConnect(std::shared_ptr<IHardwareDevice>) {
  if (bluetooth_) return announce_connection_state();
  const auto self = weak_from_this().lock();
  if (!self) return;
  Producer<IHardwareDevice::Connect>::produce([self](IHardwareDevice::Connect* s) { s->onConnect(self); },
                                              "PairingDevice::Connect::onConnect");
}

void PairingDevice::onDisconnect(std::shared_ptr<IHardwareDevice>) {
  if (bluetooth_) return announce_connection_state();
  const auto self = weak_from_this().lock();
  if (!self) return;
  Producer<IHardwareDevice::Connect>::produce([self](IHardwareDevice::Connect* s) { s->onDisconnect(self); },
                                              "PairingDevice::Connect::onDisconnect");
}

// bt_connected_ is atomic because the Bluetooth stack's thread sets it while other threads read it
// through connected().
void PairingDevice::onBtConnect() {
  xLog(kPairingDeviceTag, LOG_INFO, "dovod::PairingDevice::onBtConnect", "PairingDevice::onBtConnect %s", path_.c_str());
  bt_connected_ = true;
  announce_connection_state();
}

void PairingDevice::onBtDisconnect() {
  xLog(kPairingDeviceTag, LOG_INFO, "dovod::PairingDevice::onBtDisconnect", "PairingDevice::onBtDisconnect %s", path_.c_str());
  bt_connected_ = false;
  announce_connection_state();
}

// Refreshes the cached radio; no event is produced.
void PairingDevice::onBtPairingResolve() { radio(); }

// Only the callback reacts to the lost pairing; the wrapper itself keeps its collection and state.
void PairingDevice::onBtUnpair() {
  xLog(kPairingDeviceTag, LOG_INFO, "dovod::PairingDevice::onBtUnpair", "PairingDevice::onBtUnpair %s", path_.c_str());
  if (unpaired_) unpaired_(path_);
}

}  // namespace dovod
