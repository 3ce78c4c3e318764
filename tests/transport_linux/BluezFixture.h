#pragma once
// What the tests of the Linux GATT transport put around it: python3-dbusmock's Bluetooth daemon on
// a private bus, a GATT bus on that bus, and a record of the bus's arrivals and removals.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BluezMock.h"
#include "DeviceEventLogs.h"
#include "OtherUser.h"
#include "PrivateDbus.h"
#include "Source/Linux/BluezGattBus.h"
#include "Source/Linux/BluezGattDevice.h"
#include "dovod/LastError.h"

namespace dovod::test {

struct BluezPlugEntry {
  bool plugged;
  std::shared_ptr<IHardwareDevice> device;
};

class BluezPlugLog : public Recorder<BluezPlugEntry>, public Subscriber<IHardwareBus::PlugUnplug> {
 public:
  void onPlug(std::shared_ptr<IHardwareDevice> device) override { add({true, std::move(device)}); }
  void onUnplug(std::shared_ptr<IHardwareDevice> device) override { add({false, std::move(device)}); }

  // "+path" for an arrival, "-path" for a removal, in the order produced.
  std::vector<std::string> story() {
    std::vector<std::string> out;
    for (const BluezPlugEntry& e : entries()) out.push_back((e.plugged ? "+" : "-") + e.device->path());
    return out;
  }
};

// The lower-case path by which the library names a mock peripheral.
inline std::string library_path(const MockPeripheral& peripheral) {
  return lower_text(BluezMock::device_path(peripheral));
}

class BluezFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    VORN_REQUIRE_DBUS_TOOLS(true);
    mock = std::make_unique<BluezMock>();
    ASSERT_TRUE(mock->started()) << mock->why();
    bus = std::make_shared<BluezGattBus>(mock->address());
    clear_last_error();
  }
  void TearDown() override {
    bus.reset();
    mock.reset();
  }

  // Adds and connects `peripheral`, then finds it on the bus and opens it.
  std::shared_ptr<IHardwareDevice> open_peripheral(const MockPeripheral& peripheral) {
    if (mock->add(peripheral).empty() || !mock->connect(peripheral)) return nullptr;
    for (auto& device : bus->devices()) {
      if (device->path() == library_path(peripheral) && device->open()) return device;
    }
    return nullptr;
  }

  std::unique_ptr<BluezMock> mock;
  std::shared_ptr<BluezGattBus> bus;
};

}  // namespace dovod::test
