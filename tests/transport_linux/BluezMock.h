#pragma once
// The Bluetooth daemon as python3-dbusmock's template plays it on a private bus, with the maker's
// GATT service and characteristic added to its devices as objects of the mock: writes are recorded
// by the mock, notifications are sent through the socket its AcquireNotify handed out or as Value
// changes, and the template's own calls connect, disconnect and remove devices.

#include <systemd/sd-bus.h>

#include <memory>
#include <string>
#include <vector>

#include "PrivateDbus.h"
#include "dovod/Types.h"

namespace dovod::test {

struct MockPeripheral {
  std::string address = "C8:A1:B2:C3:D4:E5";
  // "usb:v3A7CpB3F1d0100" names the maker's keyboard.
  std::string modalias = "usb:v3A7CpB3F1d0100";
  std::string service_uuid = "7c3a0d10-5e2b-4f6a-9c41-b3f1a7e20001";
  // The characteristic's UUID; empty for a service without one.
  std::string characteristic_uuid = "7c3a0d11-5e2b-4f6a-9c41-b3f1a7e20001";
  // Notifications through AcquireNotify's socket; otherwise AcquireNotify is refused.
  bool acquire_notify = true;
  // Writes without response through AcquireWrite's socket; otherwise AcquireWrite is refused.
  bool acquire_write = false;
  // WriteValue answers org.bluez.Error.Failed.
  bool write_fails = false;
};

struct MockWrite {
  Bytes value;
  std::string type;
};

class BluezMock {
 public:
  // Starts the private bus and the mock with one adapter, hci0; started() tells whether it did.
  BluezMock();
  ~BluezMock();
  BluezMock(const BluezMock&) = delete;
  BluezMock& operator=(const BluezMock&) = delete;

  bool started() const { return bus_ != nullptr; }
  const std::string& why() const { return why_; }
  const std::string& address() const { return dbus_.address(); }

  // Adds the device with its service, characteristic and the characteristic's client configuration
  // descriptor, not connected; the Device1 path.
  std::string add(const MockPeripheral& peripheral);
  bool connect(const MockPeripheral& peripheral);
  bool disconnect(const MockPeripheral& peripheral);
  // Removes the device object, as the daemon does when a device is forgotten.
  bool remove(const MockPeripheral& peripheral);
  // Sets one property of a Device1 object to a string, whatever its type should be.
  bool set_device_text(const MockPeripheral& peripheral, const std::string& property, const std::string& value);

  static std::string device_path(const MockPeripheral& peripheral);
  static std::string characteristic_path(const MockPeripheral& peripheral);

  // One notification of the characteristic, in the way the peripheral sends them.
  bool notify(const MockPeripheral& peripheral, const Bytes& value);
  // The values written to the characteristic with WriteValue so far, with their "type" option.
  std::vector<MockWrite> writes(const MockPeripheral& peripheral);
  // The values that arrived on AcquireWrite's socket since the last call.
  std::vector<Bytes> socket_writes(const MockPeripheral& peripheral);

 private:
  bool call(const std::string& path, const char* interface, const char* member, const char* types, ...);

  vorn::testing::PrivateDbus dbus_;
  sd_bus* bus_ = nullptr;
  std::string why_;
};

}  // namespace dovod::test
