#pragma once
// What the tests of the Linux pairing layer put around it: python3-dbusmock's Bluetooth daemon on a
// private bus with the calls that pair, unpair and take adapters away, and a hidraw bus over scripted
// nodes that reports a Bluetooth bus on that private bus, fronted by a pairing bus as the device
// manager builds it.

#include <signal.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "BluezFixture.h"
#include "HidDescriptors.h"
#include "HidrawFakes.h"
#include "RunLoopHost.h"
#include "ScriptedDeviceSource.h"
#include "Source/Linux/BluezBluetoothBus.h"
#include "Source/Linux/HidrawBus.h"
#include "Source/PairingBus.h"
#include "Source/PairingDevice.h"
#include "dovod/CDovod.h"
#include "dovod/MakerValues.h"

namespace dovod::test {

// The mock's own calls for what BluezMock does not do: pairing, unpairing, adapters leaving, and
// the services a device offers.
class BluezPairingControl {
 public:
  explicit BluezPairingControl(const std::string& address) {
    int r = sd_bus_new(&bus_);
    if (r >= 0) r = sd_bus_set_address(bus_, address.c_str());
    if (r >= 0) r = sd_bus_set_bus_client(bus_, 1);
    if (r >= 0) r = sd_bus_start(bus_);
    if (r < 0) {
      sd_bus_unref(bus_);
      bus_ = nullptr;
    }
  }
  ~BluezPairingControl() {
    if (bus_) sd_bus_flush_close_unref(bus_);
  }
  BluezPairingControl(const BluezPairingControl&) = delete;
  BluezPairingControl& operator=(const BluezPairingControl&) = delete;

  // Marks the device paired, as pairing a keyboard does (class 0x000540).
  bool pair(const MockPeripheral& p) {
    return call("/", "org.bluez.Mock", "PairDevice", "ssi", "hci0", p.address.c_str(), 0x000540);
  }
  bool set_paired(const MockPeripheral& p, bool paired) {
    return call(BluezMock::device_path(p), "org.freedesktop.DBus.Mock", "UpdateProperties", "sa{sv}",
                "org.bluez.Device1", 1, "Paired", "b", paired ? 1 : 0);
  }
  // The device offers one service only.
  bool offer(const MockPeripheral& p, const std::string& uuid) {
    return call(BluezMock::device_path(p), "org.freedesktop.DBus.Mock", "UpdateProperties", "sa{sv}",
                "org.bluez.Device1", 1, "UUIDs", "as", 1, uuid.c_str());
  }
  // The adapter goes; its devices' objects stay behind, as they may when the daemon loses it.
  bool remove_adapter() { return call("/", "org.bluez.Mock", "RemoveAdapter", "s", "hci0"); }

 private:
  bool call(const std::string& path, const char* interface, const char* member, const char* types, ...) {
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

  sd_bus* bus_ = nullptr;
};

inline constexpr const char* kHidOverGatt = "00001812-0000-1000-8000-00805f9b34fb";
inline constexpr const char* kClassicHid = "00001124-0000-1000-8000-00805f9b34fb";

// The node of the maker's receiver as udev reports it, reached over `bus_type` with `uniq`.
inline HidrawNode hid_node(const std::string& path, std::uint32_t bus_type, const std::string& uniq) {
  HidrawNode node;
  node.path = path;
  node.parent = "/sys/devices/virtual/misc/uhid/" + path.substr(path.rfind('/') + 1);
  node.vendor_id = static_cast<std::uint16_t>(maker::kVendorId);
  node.product_id = 0xC510;
  node.bus_type = bus_type;
  node.uniq = uniq;
  return node;
}

class BluezPairingFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    VORN_REQUIRE_DBUS_TOOLS(true);
    ::signal(SIGPIPE, SIG_IGN);
    CDovod::instance().reset_for_testing();
    ASSERT_TRUE(host.attach());
    mock = std::make_unique<BluezMock>();
    ASSERT_TRUE(mock->started()) << mock->why();
    control = std::make_unique<BluezPairingControl>(mock->address());
    system->descriptor = test_descriptors::maker_receiver_descriptor();
  }
  void TearDown() override {
    log.reset();
    pairing.reset();
    hidraw.reset();
    bluetooth.reset();
    CDovod::instance().reset_for_testing();
    control.reset();
    mock.reset();
  }

  // The hidraw bus over the scripted nodes with its Bluetooth bus on `address`, and the pairing
  // bus in front of it, listened to.
  void make_buses(const std::string& address) {
    hidraw = std::make_shared<HidrawBus>(source, system, std::chrono::milliseconds(50));
    std::weak_ptr<HidrawBus> weak = hidraw;
    bluetooth = std::make_shared<BluezBluetoothBus>(address, [weak](const std::string& path) -> std::optional<HidrawNode> {
      auto bus = weak.lock();
      return bus ? bus->node_on_path(path) : std::nullopt;
    });
    hidraw->add_bluetooth_bus(bluetooth);
    pairing = std::make_shared<PairingBus>(CDovod::instance(), hidraw);
    log = std::make_unique<BluezPlugLog>();
    ASSERT_TRUE(log->subscribe(pairing, Direct));
  }

  // The one device the pairing bus lists for `path`.
  std::shared_ptr<PairingDevice> listed(const std::string& path) {
    for (const auto& device : pairing->devices()) {
      if (device->path() == path) return std::dynamic_pointer_cast<PairingDevice>(device);
    }
    return nullptr;
  }

  // The daemon's changes reach the devices on the connection's thread, without a run-loop turn, so
  // the run loop is pumped and `done` polled until it holds; the bound only guards against a hang.
  bool wait(const std::function<bool()>& done) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < bound) {
      host.pump();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  testing::RunLoopHost host;
  std::unique_ptr<BluezMock> mock;
  std::unique_ptr<BluezPairingControl> control;
  std::shared_ptr<ScriptedDeviceSource> source = std::make_shared<ScriptedDeviceSource>();
  std::shared_ptr<FakeHidrawSystem> system = std::make_shared<FakeHidrawSystem>();
  std::shared_ptr<HidrawBus> hidraw;
  std::shared_ptr<BluezBluetoothBus> bluetooth;
  std::shared_ptr<PairingBus> pairing;
  std::unique_ptr<BluezPlugLog> log;
};

}  // namespace dovod::test
