/*
 * Represents one slot of a TandemBus as a device of its own, holding only a weak reference to the
 * bus, so each call that needs the bus locks it first and fails with DeviceRemoved once the bus is
 * gone. Writes stamp the slot number into the report and go through the bus. Register requests
 * (software present, configuration complete, release) are forwarded to the bus along with the
 * slot. Connection state is tracked locally, and processConnect, processDisconnect, deliver_read
 * and deliver_write republish events to this device's subscribers.
 */
#include "Source/TandemDevice.h"

#include "Source/TandemBus.h"
#include "Source/TandemLog.h"
#include "dovod/LastError.h"

namespace dovod {
namespace {

// Counts live TandemDevice objects across all buses for the debug log; being atomic, concurrent
// increments and decrements are not lost.
std::atomic<int> device_instances{0};

// Builds "<receiver path>:<slot>", e.g. slot 2 on a receiver at path P gives "P:2"; with no bus or
// no receiver the prefix is empty, giving ":2".
std::string path_for(const std::shared_ptr<TandemBus>& bus, int slot) {
  const auto receiver = bus ? bus->hardware_device() : nullptr;
  return (receiver ? receiver->path() : std::string()) + ":" + std::to_string(slot);
}

}  // namespace

TandemDevice::TandemDevice(const std::shared_ptr<TandemBus>& bus, int slot, unsigned pid, bool connected)
    : bus_(bus), slot_(slot), pid_(pid), path_(path_for(bus, slot)), connected_(connected) {
  const int now = ++device_instances;
  TD_LOG(LOG_DEBUG, "TandemDevice", "TandemDevice::TandemDevice(qid = %04x). Number of instances now: %d", pid_, now);
}

TandemDevice::~TandemDevice() {
  const int now = --device_instances;
  TD_LOG(LOG_DEBUG, "~TandemDevice", "TandemDevice::~TandemDevice(qid = %04x). Number of instances now: %d", pid_, now);
}

// Returns an empty pointer and records DeviceRemoved when the bus has been destroyed; where names
// the caller in the log.
std::shared_ptr<TandemBus> TandemDevice::lock_bus(const char* where) {
  auto bus = bus_.lock();
  if (!bus) {
    TD_LOG(LOG_ERROR, "lock_bus", "TandemDevice::%s() device removed!", where);
    set_last_error(ErrorCode::DeviceRemoved);
  }
  return bus;
}

// Unlike lock_bus, a gone bus yields null here without logging or setting an error.
std::shared_ptr<IHardwareBus> TandemDevice::bus() { return bus_.lock(); }

// report is taken by value, so stamping byte 1 with slot_ + 1 (slot 0 becomes 1) leaves the
// caller's buffer alone; a report of one byte or none is sent unstamped. The bus is checked before
// the connection, so a removed bus reports DeviceRemoved rather than NotConnected.
bool TandemDevice::write(Bytes report, bool blocking) {
  if (report.size() > 1) report[1] = static_cast<Byte>(slot_ + 1);
  auto bus = lock_bus("write");
  if (!bus) return false;
  if (!connected_) {
    TD_LOG(LOG_ERROR, "write", "TandemDevice::write() not connected!");
    set_last_error(ErrorCode::NotConnected);
    return false;
  }
  // Cleared before sending, so only a disconnect processed after this write makes
  // verify_connection_following_timeout report false.
  disconnected_since_write_ = false;
  if (!bus->sendCommand(report, blocking)) {
    TD_LOG(LOG_ERROR, "write", "TandemDevice::write() sbus->sendCommand failed!");
    return false;
  }
  return true;
}

// The name is cached under name_mutex_ only when non-empty, so an empty answer from devname is
// asked for again on the next call.
std::string TandemDevice::product_name() {
  std::lock_guard<std::mutex> lock(name_mutex_);
  if (name_read_) return name_;
  auto bus = lock_bus("product_name");
  if (!bus) return {};
  name_ = bus->devname(slot_);
  name_read_ = !name_.empty();
  return name_;
}

// Returns 0 when either the bus or its receiver is gone, without setting an error.
int TandemDevice::receiver_detail() {
  auto bus = bus_.lock();
  const auto receiver = bus ? bus->hardware_device() : nullptr;
  return receiver ? receiver->receiver_detail() : 0;
}

// Sends nothing to the device; it only reports whether processDisconnect ran since the last write
// that passed the connection checks.
bool TandemDevice::verify_connection_following_timeout() {
  TD_LOG(LOG_INFO, "verify_connection_following_timeout", "TandemDevice::verify_connection_following_timeout() enter");
  if (disconnected_since_write_) {
    TD_LOG(LOG_INFO, "verify_connection_following_timeout",
           "TandemDevice::verify_connection_following_timeout() exit, returning false (disconnected since last write)");
    return false;
  }
  TD_LOG(LOG_INFO, "verify_connection_following_timeout",
         "TandemDevice::verify_connection_following_timeout() exit, returning true");
  return true;
}

// Falls back to the base class's default timeout when the bus or its receiver is gone.
int TandemDevice::command_timeout_ms() {
  const std::shared_ptr<TandemBus> bus = bus_.lock();
  const std::shared_ptr<IHardwareDevice> receiver = bus ? bus->hardware_device() : nullptr;
  return receiver ? receiver->command_timeout_ms() : IHardwareDevice::command_timeout_ms();
}

bool TandemDevice::set_software_present() {
  auto bus = lock_bus("set_software_present");
  return bus && bus->set_software_present();
}

bool TandemDevice::set_configuration_complete() {
  auto bus = lock_bus("set_configuration_complete");
  return bus && bus->set_configuration_complete(slot_);
}

// Shuts down the bus as a whole, clearing its receiver-wide software-present mark, not something
// of this slot alone.
void TandemDevice::release_receiver() {
  if (auto bus = lock_bus("release_receiver")) bus->shutdown();
}

// connected_ changes even when the object is not owned by a shared_ptr and so no event can be
// produced. The lambda holds a strong pointer, keeping the device alive until subscribers have
// run.
void TandemDevice::processConnect() {
  connected_ = true;
  auto self = weak_from_this().lock();
  if (!self) {
    TD_LOG(LOG_INFO, "processConnect", "   -- not producing IHardwareDevice::Connect::onConnect(), no from_this");
    return;
  }
  TD_LOG(LOG_INFO, "processConnect", "-connect- qid %04x producing IHardwareDevice::onConnect()", pid_);
  Producer<IHardwareDevice::Connect>::produce([self](IHardwareDevice::Connect* s) { s->onConnect(self); },
                                              "TandemDevice::Connect::onConnect");
}

// Setting disconnected_since_write_ here is what lets a later write timeout be reported as a lost
// connection.
void TandemDevice::processDisconnect() {
  connected_ = false;
  disconnected_since_write_ = true;
  auto self = weak_from_this().lock();
  if (!self) {
    TD_LOG(LOG_INFO, "processDisconnect", "   -- not producing IHardwareDevice::Connect::onDisconnect(), no from_this");
    return;
  }
  TD_LOG(LOG_INFO, "processDisconnect", "   -- producing IHardwareDevice::Connect::onDisconnect()");
  Producer<IHardwareDevice::Connect>::produce([self](IHardwareDevice::Connect* s) { s->onDisconnect(self); },
                                              "TandemDevice::Connect::onDisconnect");
}

// The second onRead argument is always true; report is copied into the lambda so it outlives the
// caller's buffer.
void TandemDevice::deliver_read(const Bytes& report, unsigned error, unsigned length) {
  Producer<IHardwareDevice::Read>::produce(
      [report, error, length](IHardwareDevice::Read* s) { s->onRead(report, true, error, length); },
      "TandemDevice::Read::onRead");
}

void TandemDevice::deliver_write(const Bytes& report, ErrorCode error, unsigned system_error) {
  Producer<IHardwareDevice::Write>::produce(
      [report, error, system_error](IHardwareDevice::Write* s) { s->onWrite(report, error, system_error); },
      "TandemDevice::Write::onWrite");
}

// Subscribing to writes asks the bus to start forwarding receiver writes; a gone bus or a refusal
// makes the subscription fail.
bool TandemDevice::on_subscribe(Subscriber<IHardwareDevice::Write>*) {
  auto bus = lock_bus("on_subscribe");
  return bus && bus->subscribe_receiver_writes();
}

}  // namespace dovod
