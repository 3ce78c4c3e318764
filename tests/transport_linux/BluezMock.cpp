/*
 * Runs python3-dbusmock's bluez5 template on a private bus and drives it over its own client
 * connection. The constructor spawns the mock and adds adapter hci0, and every later call needs
 * that connection. add() builds the device, service, characteristic and descriptor objects, with
 * Python snippets as the characteristic's method bodies. notify(), writes() and socket_writes()
 * then send and read data through the snippets' socket pairs or through the mock's log of calls.
 * connect(), disconnect() and remove() use the template's own device calls.
 */
#include "BluezMock.h"

#include <cstdarg>
#include <cstdio>

namespace dovod::test {
namespace {

// dbusmock's control interface, for adding objects and methods, updating properties and reading
// the log of calls.
constexpr const char* kMockInterface = "org.freedesktop.DBus.Mock";
// Holds the methods added here for the test's own use (Notify, Received), apart from the BlueZ
// interfaces the code under test calls.
constexpr const char* kTestInterface = "org.vorn.Test";

// The mock's methods of the characteristic, as Python snippets run by dbusmock.
constexpr const char* kAcquireNotify =
    "import socket\n"
    "ends = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)\n"
    "self.notify_ends = ends\n"
    "ret = (dbus.types.UnixFd(ends[0].fileno()), dbus.UInt16(23))\n";
// Takes the place of AcquireNotify or AcquireWrite when the peripheral's flag for it is off, so
// the client gets a NotSupported error.
constexpr const char* kRefuseAcquire =
    "raise dbus.exceptions.DBusException('Not supported', name='org.bluez.Error.NotSupported')";
constexpr const char* kRefuseWrite = "raise dbus.exceptions.DBusException('Failed', name='org.bluez.Error.Failed')";
// Sends one value on the far end of the pair AcquireNotify made; it fails if AcquireNotify never
// ran, because notify_ends is only set there.
constexpr const char* kNotify = "self.notify_ends[1].send(bytes(args[0]))";
constexpr const char* kAcquireWrite =
    "import socket\n"
    "ends = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)\n"
    "self.write_ends = ends\n"
    "ret = (dbus.types.UnixFd(ends[0].fileno()), dbus.UInt16(23))\n";
// Drains AcquireWrite's socket without blocking, one datagram of up to 600 bytes per entry, until
// it is empty. If AcquireWrite never ran, write_ends is missing and the list is empty.
constexpr const char* kReceived =
    "import socket\n"
    "ret = []\n"
    "while hasattr(self, 'write_ends'):\n"
    "    try:\n"
    "        ret.append(dbus.ByteArray(self.write_ends[1].recv(600, socket.MSG_DONTWAIT)))\n"
    "    except BlockingIOError:\n"
    "        break\n";

}  // namespace

// dbus_ is built before this body runs; an empty address means no private bus, and its reason is
// kept in why_.
BluezMock::BluezMock() {
  if (dbus_.address().empty()) {
    why_ = dbus_.why();
    return;
  }
  // The template only counts as started once it owns the org.bluez name, waited for up to 20
  // seconds.
  if (!dbus_.spawn({"python3", "-m", "dbusmock", "--template", "bluez5"}) ||
      !dbus_.wait_for_name("org.bluez", std::chrono::seconds(20))) {
    why_ = "the dbusmock template did not start";
    return;
  }
  // A separate client connection of our own, so the mock can be driven on the private bus.
  sd_bus* bus = nullptr;
  int r = sd_bus_new(&bus);
  if (r >= 0) r = sd_bus_set_address(bus, dbus_.address().c_str());
  if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
  if (r >= 0) r = sd_bus_start(bus);
  if (r < 0) {
    sd_bus_unref(bus);
    why_ = "no connection to the private bus";
    return;
  }
  bus_ = bus;
  // started() only checks bus_, so on this failure the connection is closed and bus_ cleared to
  // report the mock as not started.
  if (!call("/", "org.bluez.Mock", "AddAdapter", "ss", "hci0", "vorn-test")) {
    why_ = "the mock refused an adapter";
    sd_bus_flush_close_unref(bus_);
    bus_ = nullptr;
  }
}

BluezMock::~BluezMock() {
  if (bus_) sd_bus_flush_close_unref(bus_);
}

// Forwards the varargs to sd_bus_call_methodv, always to the org.bluez destination, and throws the
// reply away. A failure is printed with the bus error's message and returns false, as it also does
// before the mock has started.
bool BluezMock::call(const std::string& path, const char* interface, const char* member, const char* types, ...) {
  if (!bus_) return false;
  va_list args;
  va_start(args, types);
  sd_bus_error error = SD_BUS_ERROR_NULL;
  const int r = sd_bus_call_methodv(bus_, "org.bluez", path.c_str(), interface, member, &error, nullptr, types, args);
  va_end(args);
  if (r < 0) std::fprintf(stderr, "mock call %s %s failed: %s\n", path.c_str(), member, error.message);
  sd_bus_error_free(&error);
  return r >= 0;
}

std::string BluezMock::device_path(const MockPeripheral& peripheral) {
  std::string name = peripheral.address;
  // Colons become underscores, so the default address C8:A1:B2:C3:D4:E5 gives
  // /org/bluez/hci0/dev_C8_A1_B2_C3_D4_E5.
  for (char& c : name) c = c == ':' ? '_' : c;
  return "/org/bluez/hci0/dev_" + name;
}

std::string BluezMock::characteristic_path(const MockPeripheral& peripheral) {
  return device_path(peripheral) + "/service0010/char0011";
}

std::string BluezMock::add(const MockPeripheral& p) {
  const std::string device = device_path(p);
  const std::string service = device + "/service0010";
  const std::string characteristic = characteristic_path(p);
  // Device first, then its Modalias, then the primary service that points back to it; an empty
  // path means one of these steps failed.
  if (!call("/", "org.bluez.Mock", "AddDevice", "sss", "hci0", p.address.c_str(), "Vorn keyboard") ||
      !call(device, kMockInterface, "UpdateProperties", "sa{sv}", "org.bluez.Device1", 1, "Modalias", "s",
            p.modalias.c_str()) ||
      !call("/", kMockInterface, "AddObject", "ssa{sv}a(ssss)", service.c_str(), "org.bluez.GattService1", 3, "UUID",
            "s", p.service_uuid.c_str(), "Device", "o", device.c_str(), "Primary", "b", 1, 0)) {
    return {};
  }
  // With no characteristic UUID, the device keeps only its service, which allows testing a service
  // that has no characteristic.
  if (p.characteristic_uuid.empty()) return device;
  // The characteristic starts with an empty Value and five methods. WriteValue's empty body just
  // returns, but the call stays in the mock's log, which writes() reads back.
  if (!call("/", kMockInterface, "AddObject", "ssa{sv}a(ssss)", characteristic.c_str(),
            "org.bluez.GattCharacteristic1", 4, "UUID", "s", p.characteristic_uuid.c_str(), "Service", "o",
            service.c_str(), "Flags", "as", 2, "write", "notify", "Value", "ay", 0, 5, "WriteValue", "aya{sv}", "",
            p.write_fails ? kRefuseWrite : "", "ReadValue", "a{sv}", "ay", "ret = dbus.Array([], signature='y')",
            "StartNotify", "", "", "", "StopNotify", "", "", "", "AcquireNotify", "a{sv}", "hq",
            p.acquire_notify ? kAcquireNotify : kRefuseAcquire) ||
      // The client configuration descriptor, which the daemon lists but writes itself for notifications.
      !call("/", kMockInterface, "AddObject", "ssa{sv}a(ssss)", (characteristic + "/desc0013").c_str(),
            "org.bluez.GattDescriptor1", 2, "UUID", "s", "00002902-0000-1000-8000-00805f9b34fb", "Characteristic", "o",
            characteristic.c_str(), 0) ||
      !call(characteristic, kMockInterface, "AddMethod", "sssss", "org.bluez.GattCharacteristic1", "AcquireWrite",
            "a{sv}", "hq", p.acquire_write ? kAcquireWrite : kRefuseAcquire) ||
      !call(characteristic, kMockInterface, "AddMethod", "sssss", kTestInterface, "Notify", "ay", "", kNotify) ||
      !call(characteristic, kMockInterface, "AddMethod", "sssss", kTestInterface, "Received", "", "aay", kReceived)) {
    // A device that got this far keeps its objects even though the empty path reports failure.
    return {};
  }
  return device;
}

bool BluezMock::connect(const MockPeripheral& p) {
  return call("/", "org.bluez.Mock", "ConnectDevice", "ss", "hci0", p.address.c_str());
}

bool BluezMock::disconnect(const MockPeripheral& p) {
  return call("/", "org.bluez.Mock", "DisconnectDevice", "ss", "hci0", p.address.c_str());
}

bool BluezMock::remove(const MockPeripheral& p) {
  return call("/org/bluez/hci0", "org.bluez.Adapter1", "RemoveDevice", "o", device_path(p).c_str());
}

bool BluezMock::set_device_text(const MockPeripheral& p, const std::string& property, const std::string& value) {
  return call(device_path(p), kMockInterface, "UpdateProperties", "sa{sv}", "org.bluez.Device1", 1, property.c_str(),
              "s", value.c_str());
}

// With acquire_notify the value goes through the socket via Notify; otherwise it is set as the
// characteristic's Value through UpdateProperties.
bool BluezMock::notify(const MockPeripheral& p, const Bytes& value) {
  if (!bus_) return false;
  const std::string path = characteristic_path(p);
  sd_bus_message* m = nullptr;
  int r = 0;
  if (p.acquire_notify) {
    r = sd_bus_message_new_method_call(bus_, &m, "org.bluez", path.c_str(), kTestInterface, "Notify");
    if (r >= 0) r = sd_bus_message_append_array(m, 'y', value.data(), value.size());
  } else {
    r = sd_bus_message_new_method_call(bus_, &m, "org.bluez", path.c_str(), kMockInterface, "UpdateProperties");
    if (r >= 0) r = sd_bus_message_append(m, "s", "org.bluez.GattCharacteristic1");
    if (r >= 0) r = sd_bus_message_open_container(m, 'a', "{sv}");
    if (r >= 0) r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append(m, "s", "Value");
    if (r >= 0) r = sd_bus_message_open_container(m, 'v', "ay");
    if (r >= 0) r = sd_bus_message_append_array(m, 'y', value.data(), value.size());
    // Closes the variant, the dict entry and the array, in that order, that were opened above.
    for (int i = 0; i < 3 && r >= 0; ++i) r = sd_bus_message_close_container(m);
  }
  if (r >= 0) r = sd_bus_call(bus_, m, 0, nullptr, nullptr);
  sd_bus_message_unref(m);
  return r >= 0;
}

std::vector<Bytes> BluezMock::socket_writes(const MockPeripheral& p) {
  std::vector<Bytes> found;
  if (!bus_) return found;
  sd_bus_message* reply = nullptr;
  if (sd_bus_call_method(bus_, "org.bluez", characteristic_path(p).c_str(), kTestInterface, "Received", nullptr, &reply,
                         "") < 0) {
    return found;
  }
  // The reply is one array of byte arrays; read_array returns 0 at its end, which ends the loop.
  sd_bus_message_enter_container(reply, 'a', "ay");
  const void* data = nullptr;
  std::size_t size = 0;
  while (sd_bus_message_read_array(reply, 'y', &data, &size) > 0) {
    found.emplace_back(static_cast<const Byte*>(data), static_cast<const Byte*>(data) + size);
  }
  sd_bus_message_unref(reply);
  return found;
}

std::vector<MockWrite> BluezMock::writes(const MockPeripheral& p) {
  std::vector<MockWrite> found;
  if (!bus_) return found;
  sd_bus_message* reply = nullptr;
  if (sd_bus_call_method(bus_, "org.bluez", characteristic_path(p).c_str(), kMockInterface, "GetMethodCalls",
                         nullptr, &reply, "s", "WriteValue") < 0) {
    return found;
  }
  // Each logged call is a struct of a timestamp and its arguments as variants; for WriteValue
  // these are the value (ay) and the options (a{sv}).
  sd_bus_message_enter_container(reply, 'a', "(tav)");
  while (sd_bus_message_enter_container(reply, 'r', "tav") > 0) {
    MockWrite write;
    std::uint64_t when = 0;
    sd_bus_message_read(reply, "t", &when);
    sd_bus_message_enter_container(reply, 'a', "v");
    if (sd_bus_message_enter_container(reply, 'v', "ay") > 0) {
      const void* data = nullptr;
      std::size_t size = 0;
      sd_bus_message_read_array(reply, 'y', &data, &size);
      write.value.assign(static_cast<const Byte*>(data), static_cast<const Byte*>(data) + size);
      sd_bus_message_exit_container(reply);
    }
    if (sd_bus_message_enter_container(reply, 'v', "a{sv}") > 0) {
      sd_bus_message_enter_container(reply, 'a', "{sv}");
      while (sd_bus_message_enter_container(reply, 'e', "sv") > 0) {
        const char* name = nullptr;
        sd_bus_message_read(reply, "s", &name);
        const char* type = nullptr;
        // Only a string-typed "type" option is kept; every other option's variant is skipped so
        // the next dict entry can be read.
        if (std::string(name ? name : "") == "type" && sd_bus_message_read(reply, "v", "s", &type) > 0) {
          write.type = type ? type : "";
        } else {
          sd_bus_message_skip(reply, "v");
        }
        sd_bus_message_exit_container(reply);
      }
      // Leaves the options array and then its variant.
      sd_bus_message_exit_container(reply);
      sd_bus_message_exit_container(reply);
    }
    // Leaves the argument array and then the call's struct, so the loop's next enter sees the next
    // call.
    sd_bus_message_exit_container(reply);
    sd_bus_message_exit_container(reply);
    found.push_back(std::move(write));
  }
  sd_bus_message_unref(reply);
  return found;
}

}  // namespace dovod::test
