/*
 * Serves on D-Bus, in BlueZ's shape, the objects for one simulated keyboard: a device object, plus
 * a GATT service and one characteristic while the link is up. WriteValue turns the written bytes
 * into a 20-byte long report for the keyboard. Keyboard reports go back, without their two header
 * bytes, through the socket handed out by AcquireNotify. create opens the connection and start
 * then publishes the objects. Keyboard connect and disconnect events post link changes onto the
 * connection. One mutex guards the notify socket, which both bus callbacks and onRead use.
 */
#include "BluezStandIn.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "Source/Linux/BluezConnection.h"
#include "Source/Linux/BluezObjects.h"
#include "dovod/MakerValues.h"

namespace vorn::testing {
namespace {

using dovod::Byte;
using dovod::Bytes;

// A written value may be at most 18 bytes, because two header bytes are added in front of it.
constexpr std::size_t kLongReport = 20;

// Every property is read through get_property, with this object as userdata. Connected and
// ServicesResolved follow connected_ and emit change signals.
const sd_bus_vtable kDeviceTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Address", "s", BluezStandIn::get_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Name", "s", BluezStandIn::get_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Modalias", "s", BluezStandIn::get_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Connected", "b", BluezStandIn::get_property, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("ServicesResolved", "b", BluezStandIn::get_property, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_VTABLE_END};

// Registered only while the link is up, and removed again when it goes down.
const sd_bus_vtable kServiceTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("UUID", "s", BluezStandIn::get_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Device", "o", BluezStandIn::get_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Primary", "b", BluezStandIn::get_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END};

// The characteristic's methods are static functions that find this object through userdata.
const sd_bus_vtable kCharacteristicTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("UUID", "s", BluezStandIn::get_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Service", "o", BluezStandIn::get_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Flags", "as", BluezStandIn::get_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("WriteValue", "aya{sv}", "", BluezStandIn::write_value, 0),
    SD_BUS_METHOD("ReadValue", "a{sv}", "ay", BluezStandIn::read_value, 0),
    SD_BUS_METHOD("AcquireNotify", "a{sv}", "hq", BluezStandIn::acquire_notify, 0),
    SD_BUS_METHOD("StartNotify", "", "", BluezStandIn::no_op, 0),
    SD_BUS_METHOD("StopNotify", "", "", BluezStandIn::no_op, 0),
    SD_BUS_VTABLE_END};

}  // namespace

BluezStandIn::BluezStandIn(std::shared_ptr<dovod::IHardwareDevice> keyboard, Options options)
    : keyboard_(std::move(keyboard)), options_(std::move(options)) {}

// Made through a shared pointer so that the event handlers can use weak_from_this. If the
// connection fails to open, start returns false.
std::shared_ptr<BluezStandIn> BluezStandIn::create(const std::string& bus_address,
                                                   std::shared_ptr<dovod::IHardwareDevice> keyboard,
                                                   Options options) {
  std::shared_ptr<BluezStandIn> stand_in(new BluezStandIn(std::move(keyboard), std::move(options)));
  stand_in->connection_ = dovod::BluezConnection::open(bus_address);
  return stand_in;
}

// Unsubscribes first so that no keyboard callback runs during teardown. The slots are released on
// the bus through with_bus.
BluezStandIn::~BluezStandIn() {
  dovod::Subscriber<dovod::IHardwareDevice::Read>::unsubscribe(keyboard_);
  dovod::Subscriber<dovod::IHardwareDevice::Connect>::unsubscribe(keyboard_);
  if (connection_) {
    connection_->with_bus([this](sd_bus*) {
      for (sd_bus_slot* slot : service_slots_) sd_bus_slot_unref(slot);
      for (sd_bus_slot* slot : device_slots_) sd_bus_slot_unref(slot);
      return 0;
    });
  }
  close_notify_socket();
}

// Colons become underscores, so address 12:34:56:78:9A:BC gives
// /org/bluez/hci0/dev_12_34_56_78_9A_BC.
std::string BluezStandIn::device_path() const {
  std::string name = options_.address;
  for (char& c : name) c = c == ':' ? '_' : c;
  return "/org/bluez/hci0/dev_" + name;
}

std::string BluezStandIn::service_path() const { return device_path() + "/service0010"; }

std::string BluezStandIn::characteristic_path() const { return service_path() + "/char0011"; }

// The order is: open the keyboard, subscribe to its reads and connects, add the object manager and
// the device object, take the service name, then bring the link up. The result is connected_ after
// that step.
bool BluezStandIn::start() {
  if (!connection_ || !keyboard_ || !keyboard_->open()) return false;
  if (!dovod::Subscriber<dovod::IHardwareDevice::Read>::subscribe(keyboard_, dovod::Direct) ||
      !dovod::Subscriber<dovod::IHardwareDevice::Connect>::subscribe(keyboard_, dovod::Direct)) {
    return false;
  }
  return connection_->with_bus([this](sd_bus* bus) {
    sd_bus_slot* slot = nullptr;
    // The object manager at the root lets clients enumerate the objects and receive the
    // InterfacesAdded and InterfacesRemoved signals that link emits.
    if (sd_bus_add_object_manager(bus, &slot, "/") < 0) return false;
    device_slots_.push_back(slot);
    const std::string device = device_path();
    if (sd_bus_add_object_vtable(bus, &slot, device.c_str(), dovod::kBluezDeviceInterface, kDeviceTable, this) < 0) {
      return false;
    }
    device_slots_.push_back(slot);
    // The name is taken only after the objects exist, so a client that sees the name can already
    // find them.
    if (sd_bus_request_name(bus, dovod::kBluezService, 0) < 0) return false;
    link(bus, true);
    return connected_;
  });
}

// Does nothing when the state is unchanged, so a repeated event neither registers twice nor
// releases twice. Going up registers the service and the characteristic and announces them. Going
// down releases them, announces their removal characteristic first, and closes the notify socket.
// Both directions end by signalling the device's changed properties.
void BluezStandIn::link(sd_bus* bus, bool up) {
  if (up == connected_) return;
  const std::string device = device_path();
  const std::string service = service_path();
  const std::string characteristic = characteristic_path();
  if (up) {
    sd_bus_slot* slot = nullptr;
    if (sd_bus_add_object_vtable(bus, &slot, service.c_str(), dovod::kBluezGattServiceInterface, kServiceTable, this) >=
        0) {
      service_slots_.push_back(slot);
    }
    if (sd_bus_add_object_vtable(bus, &slot, characteristic.c_str(), dovod::kBluezGattCharacteristicInterface,
                                 kCharacteristicTable, this) >= 0) {
      service_slots_.push_back(slot);
    }
    // Set before any signal goes out, because get_property answers Connected and ServicesResolved
    // from connected_.
    connected_ = true;
    sd_bus_emit_interfaces_added(bus, service.c_str(), dovod::kBluezGattServiceInterface, nullptr);
    sd_bus_emit_interfaces_added(bus, characteristic.c_str(), dovod::kBluezGattCharacteristicInterface, nullptr);
  } else {
    for (sd_bus_slot* slot : service_slots_) sd_bus_slot_unref(slot);
    service_slots_.clear();
    connected_ = false;
    sd_bus_emit_interfaces_removed(bus, characteristic.c_str(), dovod::kBluezGattCharacteristicInterface, nullptr);
    sd_bus_emit_interfaces_removed(bus, service.c_str(), dovod::kBluezGattServiceInterface, nullptr);
    // Closing this end ends the stream for a client reading the far end, and later keyboard
    // reports are dropped.
    close_notify_socket();
  }
  sd_bus_emit_properties_changed(bus, device.c_str(), dovod::kBluezDeviceInterface, "Connected", "ServicesResolved",
                                 nullptr);
}

void BluezStandIn::close_notify_socket() {
  std::lock_guard<std::mutex> lock(notify_mutex_);
  if (notify_socket_ >= 0) ::close(notify_socket_);
  notify_socket_ = -1;
}

// Device properties are chosen by name, and Modalias is the remaining case. For pid 0x1234 the
// text ends in "p1234d0100", which fits in 40 bytes. Service and characteristic properties are
// chosen by name alone, and any other name, here Flags, gets the string list at the end.
int BluezStandIn::get_property(sd_bus*, const char*, const char* interface, const char* property,
                               sd_bus_message* reply, void* userdata, sd_bus_error*) {
  auto* self = static_cast<BluezStandIn*>(userdata);
  const std::string name = property;
  const std::string in = interface;
  if (in == dovod::kBluezDeviceInterface) {
    if (name == "Connected" || name == "ServicesResolved") return sd_bus_message_append(reply, "b", self->connected_);
    if (name == "Address") return sd_bus_message_append(reply, "s", self->options_.address.c_str());
    if (name == "Name") return sd_bus_message_append(reply, "s", "Vorn keyboard");
    char modalias[40];
    std::snprintf(modalias, sizeof(modalias), "usb:v%04Xp%04Xd0100", dovod::maker::kVendorId, self->keyboard_->pid());
    return sd_bus_message_append(reply, "s", modalias);
  }
  // The service interface gets the service UUID, and any other interface gets the characteristic's
  // UUID.
  if (name == "UUID") {
    const auto& uuid = in == dovod::kBluezGattServiceInterface ? dovod::maker::kGattServiceUuid
                                                                : dovod::maker::kGattFixedLengthCharacteristicUuid;
    return sd_bus_message_append(reply, "s", dovod::uuid_text(uuid).c_str());
  }
  if (name == "Device") return sd_bus_message_append(reply, "o", self->device_path().c_str());
  if (name == "Service") return sd_bus_message_append(reply, "o", self->service_path().c_str());
  if (name == "Primary") return sd_bus_message_append(reply, "b", 1);
  return sd_bus_message_append(reply, "as", 3, "write", "write-without-response", "notify");
}

// A 6-byte value becomes 0x11, 0xFF, those 6 bytes and 12 zeros. The options dictionary is not
// read. written_ counts every value of acceptable length, including one that the keyboard then
// fails to take.
int BluezStandIn::write_value(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  auto* self = static_cast<BluezStandIn*>(userdata);
  const void* data = nullptr;
  std::size_t size = 0;
  int r = sd_bus_message_read_array(m, 'y', &data, &size);
  if (r < 0) return r;
  if (size > kLongReport - 2) return sd_bus_error_set(error, "org.bluez.Error.InvalidValueLength", "too long");
  Bytes report{0x11, 0xFF};
  report.insert(report.end(), static_cast<const Byte*>(data), static_cast<const Byte*>(data) + size);
  report.resize(kLongReport, 0);
  ++self->written_;
  // The simulated keyboard answers on its own thread; the write itself only queues the request.
  if (!self->keyboard_->write(report, false)) return sd_bus_error_set(error, "org.bluez.Error.Failed", "not connected");
  return sd_bus_reply_method_return(m, "");
}

// Always answers with an empty byte array.
int BluezStandIn::read_value(sd_bus_message* m, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(m, "ay", 0);
}

int BluezStandIn::no_op(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }

// A new request replaces any earlier socket and closes it, so only the latest client receives
// notifications. The second reply field is a fixed 23.
int BluezStandIn::acquire_notify(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  auto* self = static_cast<BluezStandIn*>(userdata);
  int ends[2];
  // SOCK_SEQPACKET keeps message boundaries, so each report arrives as one packet.
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    return sd_bus_error_set(error, "org.bluez.Error.Failed", "no socket");
  }
  {
    std::lock_guard<std::mutex> lock(self->notify_mutex_);
    if (self->notify_socket_ >= 0) ::close(self->notify_socket_);
    self->notify_socket_ = ends[0];
  }
  const int r = sd_bus_reply_method_return(m, "hq", ends[1], static_cast<std::uint16_t>(23));
  // The reply holds a copy of the far end.
  ::close(ends[1]);
  return r;
}

// Drops the two header bytes, matching the two that write_value adds. Reports shorter than that,
// and reports that arrive with no socket, are discarded. MSG_NOSIGNAL keeps a closed far end from
// raising SIGPIPE, and the result is ignored.
void BluezStandIn::onRead(Bytes report, bool, unsigned, unsigned) {
  if (report.size() < 2) return;
  std::lock_guard<std::mutex> lock(notify_mutex_);
  if (notify_socket_ < 0) return;
  [[maybe_unused]] const ssize_t n = ::send(notify_socket_, report.data() + 2, report.size() - 2, MSG_NOSIGNAL);
}

void BluezStandIn::onDisconnect(std::shared_ptr<dovod::IHardwareDevice>) {
  ++departures_;
  std::weak_ptr<BluezStandIn> weak = weak_from_this();
  connection_->post([weak] {
    if (auto self = weak.lock()) self->connection_->with_bus([&](sd_bus* bus) {
        self->link(bus, false);
        return 0;
      });
  });
}

// Posted in the same way as a disconnect, and link ignores a connect while the link is already up.
void BluezStandIn::onConnect(std::shared_ptr<dovod::IHardwareDevice>) {
  std::weak_ptr<BluezStandIn> weak = weak_from_this();
  connection_->post([weak] {
    if (auto self = weak.lock()) self->connection_->with_bus([&](sd_bus* bus) {
        self->link(bus, true);
        return 0;
      });
  });
}

}  // namespace vorn::testing
