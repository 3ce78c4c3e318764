// The Linux GATT bus against the Bluetooth daemon's D-Bus interface as python3-dbusmock plays it:
// which devices it takes for the maker's peripherals, how it follows their connections and
// removals, and how it copes with values of the wrong type and with no daemon at all.
#include <algorithm>

#include "BluezFixture.h"
#include "Source/PlatformBus.h"
#include "dovod/CDovod.h"
#include "dovod/MakerValues.h"
#include "dovod/Vs2003SingletonThreadCleanup.h"

namespace dovod::test {
namespace {

using BluezGattBusTest = BluezFixture;

std::vector<std::string> paths_of(const std::vector<std::shared_ptr<IHardwareDevice>>& devices) {
  std::vector<std::string> paths;
  for (const auto& d : devices) paths.push_back(d->path());
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST_F(BluezGattBusTest, OnlyConnectedDevicesWithTheMakersServiceAndCharacteristicAreFound) {
  MockPeripheral fixed;
  MockPeripheral variable;
  variable.address = "C8:A1:B2:C3:D4:E6";
  variable.characteristic_uuid = "7C3A0D12-5E2B-4F6A-9C41-B3F1A7E20001";  // upper case is the same UUID
  MockPeripheral other_service;
  other_service.address = "C8:A1:B2:C3:D4:E7";
  other_service.service_uuid = "0000180f-0000-1000-8000-00805f9b34fb";
  MockPeripheral no_characteristic;
  no_characteristic.address = "C8:A1:B2:C3:D4:E8";
  no_characteristic.characteristic_uuid.clear();
  MockPeripheral other_characteristic;
  other_characteristic.address = "C8:A1:B2:C3:D4:E9";
  other_characteristic.characteristic_uuid = "00002a19-0000-1000-8000-00805f9b34fb";
  MockPeripheral not_connected;
  not_connected.address = "C8:A1:B2:C3:D4:EA";

  for (const auto* p : {&fixed, &variable, &other_service, &no_characteristic, &other_characteristic, &not_connected}) {
    ASSERT_FALSE(mock->add(*p).empty());
    if (p != &not_connected) {
      ASSERT_TRUE(mock->connect(*p));
    }
  }

  const auto found = bus->devices();
  EXPECT_EQ(last_error().code, ErrorCode::None);
  std::vector<std::string> expected{library_path(fixed), library_path(variable)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(paths_of(found), expected);
  for (const auto& device : found) {
    EXPECT_EQ(device->bus_type(), 4);
    EXPECT_EQ(device->pid(), maker::kKeyboardPid);
    EXPECT_EQ(std::static_pointer_cast<BluezGattDevice>(device)->vendor_id(), maker::kVendorId);
    EXPECT_EQ(device->bus(), bus);
  }
}

TEST_F(BluezGattBusTest, ConnectionsDisconnectionsAndRemovalsArePluggedAndUnplugged) {
  BluezPlugLog log;
  ASSERT_TRUE(log.subscribe(bus, Direct));
  EXPECT_TRUE(bus->devices().empty());

  MockPeripheral keyboard;
  ASSERT_FALSE(mock->add(keyboard).empty());
  // A device that is known but not connected is not there yet.
  ASSERT_TRUE(mock->connect(keyboard));
  ASSERT_TRUE(log.wait_for(1));
  ASSERT_TRUE(mock->disconnect(keyboard));
  ASSERT_TRUE(log.wait_for(2));
  ASSERT_TRUE(mock->connect(keyboard));
  ASSERT_TRUE(log.wait_for(3));
  // Forgetting the device removes its object without a Connected change.
  ASSERT_TRUE(mock->remove(keyboard));
  ASSERT_TRUE(log.wait_for(4));

  const std::string path = library_path(keyboard);
  EXPECT_EQ(log.story(), (std::vector<std::string>{"+" + path, "-" + path, "+" + path, "-" + path}));
  for (const auto& entry : log.entries()) EXPECT_EQ(entry.device->bus_type(), 4);
  EXPECT_FALSE(bus->is_present(path));
}

TEST_F(BluezGattBusTest, PropertiesOfTheWrongTypeCountAsAbsent) {
  struct Case {
    const char* property;
    const char* value;
    bool found;
  };
  // A Modalias without ids leaves the ids zero; a Connected that is text is no connection (last,
  // since the cases change the same device one after the other).
  const Case cases[] = {
      {"Modalias", "usb:vXYZWp1234d0001", true},
      {"Modalias", "usb", true},
      {"Connected", "true", false},
  };
  MockPeripheral keyboard;
  ASSERT_FALSE(mock->add(keyboard).empty());
  ASSERT_TRUE(mock->connect(keyboard));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.property) + "=" + c.value);
    ASSERT_TRUE(mock->set_device_text(keyboard, c.property, c.value));
    const auto found = bus->devices();
    ASSERT_EQ(found.size(), c.found ? 1u : 0u);
    if (c.found) {
      EXPECT_EQ(found[0]->pid(), 0u);
    }
    EXPECT_EQ(last_error().code, ErrorCode::None);
  }
}

TEST_F(BluezGattBusTest, WithoutABusOrWithoutTheDaemonTheBusIsEmptyAndNoFailure) {
  // No bus daemon at that address, and a bus on which nothing owns the daemon's name.
  vorn::testing::PrivateDbus empty;
  ASSERT_FALSE(empty.address().empty()) << empty.why();
  for (const std::string& address : {std::string("unix:path=/nonexistent/vorn-bus"), empty.address()}) {
    SCOPED_TRACE(address);
    auto lonely = std::make_shared<BluezGattBus>(address);
    BluezPlugLog log;
    set_last_error(ErrorCode::WriteFailed);
    EXPECT_TRUE(log.subscribe(lonely, Direct));
    set_last_error(ErrorCode::WriteFailed);
    EXPECT_TRUE(lonely->devices().empty());
    EXPECT_EQ(last_error().code, ErrorCode::None);
  }
}

TEST_F(BluezGattBusTest, ADeviceFoundGoneOnATimeoutIsUnpluggedOnce) {
  BluezPlugLog log;
  ASSERT_TRUE(log.subscribe(bus, Direct));
  MockPeripheral keyboard;
  auto device = open_peripheral(keyboard);
  ASSERT_TRUE(device);
  EXPECT_TRUE(device->verify_connection_following_timeout());

  auto unplugs = [](const std::vector<BluezPlugEntry>& entries) {
    return std::count_if(entries.begin(), entries.end(), [](const BluezPlugEntry& e) { return !e.plugged; });
  };
  ASSERT_TRUE(mock->disconnect(keyboard));
  ASSERT_TRUE(log.wait_until([&](const std::vector<BluezPlugEntry>& entries) { return unplugs(entries) == 1; }));
  // The signal announced it already; a later check finds it gone without announcing it again.
  EXPECT_FALSE(device->verify_connection_following_timeout());
  EXPECT_EQ(unplugs(log.entries()), 1);
}

TEST(BluezPlatformBus, TheGattBusStandsBesideTheHidrawBusWhenBluetoothLeIsEnabled) {
  struct Case {
    bool ble_active;
    bool ble_monitor;
    bool gatt;
  };
  const Case cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
  Vs2003SingletonThreadCleanup guard;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "ble_active=" << c.ble_active << " ble_monitor=" << c.ble_monitor);
    CDovod::instance().reset_for_testing();
    ASSERT_TRUE(CDovod::instance().config_set(IDeviceManager::ble_active, c.ble_active));
    ASSERT_TRUE(CDovod::instance().config_set(IDeviceManager::ble_monitor, c.ble_monitor));
    const auto bus = make_platform_bus(CDovod::instance());
    const auto secondaries = bus->secondary_busses();
    ASSERT_EQ(secondaries.size(), c.gatt ? 1u : 0u);
    if (c.gatt) {
      EXPECT_TRUE(std::dynamic_pointer_cast<BluezGattBus>(secondaries[0]));
    }
  }
  CDovod::instance().reset();
}

}  // namespace
}  // namespace dovod::test
