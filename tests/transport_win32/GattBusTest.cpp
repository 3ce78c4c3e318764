/*
 * Tests the GATT bus that the HID bus creates as its secondary bus. The bus exists only when a
 * Bluetooth LE configuration item is on. It lists the peripherals it can open and closes each one
 * again. It gives an empty list, with no error, when there is nothing to find or the system cannot
 * do Bluetooth LE. It turns WM_DEVICECHANGE records of its service interface class into plug and
 * unplug events on the window thread. Most cases run on GattFixture: a started HID bus over the
 * scripted system with one keyboard peripheral.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <dbt.h>

#include "GattFixture.h"
#include "Source/Windows/DovodException.h"

namespace dovod::test {
namespace {

using GattBusTest = GattFixture;

// All four combinations of the two items are tried; only the one with both off expects no GATT
// bus, and any bus made must be a GattBus.
TEST(GattBusCreation, TheHidBusMakesAGattBusWhenEitherBluetoothLeItemIsSet) {
  struct Case {
    bool ble_active;
    bool ble_monitor;
    std::size_t gatt_busses;
  };
  for (const Case& c : {Case{false, false, 0}, Case{true, false, 1}, Case{false, true, 1}, Case{true, true, 1}}) {
    auto manager = std::make_shared<ConfiguredManager>();
    manager->items[IDeviceManager::ble_active] = c.ble_active;
    manager->items[IDeviceManager::ble_monitor] = c.ble_monitor;
    auto hid = std::make_shared<ScriptedHidBus>(manager, std::make_shared<ScriptedGattSystem>());
    hid->init();
    // The streamed flags name the failing case in the message.
    EXPECT_EQ(hid->secondary_busses().size(), c.gatt_busses) << c.ble_active << c.ble_monitor;
    for (const auto& bus : hid->secondary_busses()) EXPECT_TRUE(std::dynamic_pointer_cast<GattBus>(bus));
  }
}

TEST_F(GattBusTest, ListsThePeripheralsThatOpenAndLeavesThemClosed) {
  // Address 2 and address 3 keep both extra peripherals apart from the fixture keyboard; the test
  // expects the listed devices in the order they were added.
  const GattPeripheral second = maker_peripheral(maker::kLongReportOnlyPid, MakerCharacteristics::VariableLength, 2);
  system_->add_peripheral(second);
  GattPeripheral no_services = maker_peripheral(maker::kKeyboardPid, MakerCharacteristics::None, 3);
  // With its services cleared this peripheral cannot be opened as a maker device, so it is the one
  // left out of the list of two.
  no_services.services.clear();
  system_->add_peripheral(no_services);

  const auto found = gatt_->devices();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]->path(), path_text(keyboard_.path));
  EXPECT_EQ(found[1]->path(), path_text(second.path));
  EXPECT_EQ(found[0]->pid(), maker::kKeyboardPid);
  EXPECT_EQ(found[1]->pid(), maker::kLongReportOnlyPid);
  EXPECT_EQ(std::static_pointer_cast<GattDevice>(found[0])->vendor_id(), maker::kVendorId);
  for (const auto& device : found) {
    EXPECT_EQ(device->bus_type(), 4);
    EXPECT_EQ(device->bus(), gatt_);
  }
  // Listing opens each peripheral to check it, so no handle and no notification registration may
  // remain afterwards.
  EXPECT_EQ(system_->open_handles(), 0) << "every listed device was closed again";
  EXPECT_EQ(system_->registrations(), 0);
}

TEST_F(GattBusTest, NoPeripheralOrNoBluetoothLeSupportIsAnEmptyListWithoutError) {
  system_->remove_peripheral(keyboard_.path);
  // A stale error is set first to show that an empty listing resets the last error to None rather
  // than leaving it.
  set_last_error(ErrorCode::WriteFailed);
  EXPECT_TRUE(gatt_->devices().empty());
  EXPECT_EQ(last_error().code, ErrorCode::None);

  // A computer without BluetoothApis.dll: the system throws from the first GATT call.
  class WithoutBluetoothLe : public ScriptedGattSystem {
    // Throws from the first GATT call, with system error 126, so devices() has to catch the
    // exception and still return an empty list.
    HRESULT BluetoothGATTGetServices(HANDLE, USHORT, gatt::Service*, USHORT*, ULONG) override {
      throw DovodException("LoadLibrary BluetoothApis.dll failed", ErrorCode::SystemFunctionMissing, 126);
    }
  };
  auto system = std::make_shared<WithoutBluetoothLe>();
  system->add_peripheral(keyboard_);
  auto hid = std::make_shared<ScriptedHidBus>(manager_, system);
  hid->init();
  // at(0) throws if no secondary bus exists; the fixture's manager has ble_monitor on, so one is
  // made.
  auto gatt = std::dynamic_pointer_cast<GattBus>(hid->secondary_busses().at(0));
  EXPECT_TRUE(gatt->devices().empty());
  EXPECT_EQ(last_error().code, ErrorCode::None) << "the device manager goes on with its other buses";
  EXPECT_EQ(system->open_handles(), 0);
  testing::PlugLog log;
  // A bus without Bluetooth LE support still accepts subscribers.
  EXPECT_TRUE(log.subscribe(gatt, Direct));
}

TEST_F(GattBusTest, DeviceChangesOfTheServiceClassPlugAndUnplugOnTheWindowThread) {
  testing::PlugLog log;
  ASSERT_TRUE(log.subscribe(gatt_, Direct));
  const HWND window = hid_->window();
  const DWORD window_thread = GetWindowThreadProcessId(window, nullptr);
  const std::string path = path_text(keyboard_.path);

  struct Case {
    WPARAM event;
    const char* kind;
  };
  // Arrival and a failed query-remove mean the device is there (plug); query-remove,
  // remove-pending and remove-complete mean it is going (unplug).
  const Case cases[] = {{DBT_DEVICEARRIVAL, "plug"},
                        {DBT_DEVICEQUERYREMOVEFAILED, "plug"},
                        {DBT_DEVICEQUERYREMOVE, "unplug"},
                        {DBT_DEVICEREMOVEPENDING, "unplug"},
                        {DBT_DEVICEREMOVECOMPLETE, "unplug"}};
  // Only this record, of the service class with the keyboard's path, is expected to produce
  // events.
  InterfaceRecord gatt_record(service_class(), keyboard_.path);
  InterfaceRecord hid_record(testing::kHidClass,
                             L"\\\\?\\hid#vid_3a7c&pid_b3f1#1#{4d1e55b2-f16f-11cf-88cb-001111000030}");
  for (const Case& c : cases) {
    SendMessageW(window, WM_DEVICECHANGE, c.event, reinterpret_cast<LPARAM>(&gatt_record));
    // Records the GATT bus leaves alone: another interface class, a handle, none at all.
    SendMessageW(window, WM_DEVICECHANGE, c.event, reinterpret_cast<LPARAM>(&hid_record));
    DEV_BROADCAST_HANDLE handle{};
    handle.dbch_size = sizeof(handle);
    handle.dbch_devicetype = DBT_DEVTYP_HANDLE;
    SendMessageW(window, WM_DEVICECHANGE, c.event, reinterpret_cast<LPARAM>(&handle));
    // An lParam of 0 is a change message that carries no record at all.
    SendMessageW(window, WM_DEVICECHANGE, c.event, 0);
  }
  // DBT_DEVNODES_CHANGED is not among the cases, so it must add nothing; this is why the entry
  // count equals the case count.
  SendMessageW(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, reinterpret_cast<LPARAM>(&gatt_record));

  const auto entries = log.entries();
  // Five cases times four sends give exactly five entries, one per case, in case order.
  ASSERT_EQ(entries.size(), std::size(cases));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].kind, cases[i].kind) << i;
    EXPECT_EQ(entries[i].path, path);
    EXPECT_EQ(entries[i].thread, window_thread);
  }
}

TEST_F(GattBusTest, NoEventOnceTheDeviceManagerIsGone) {
  testing::PlugLog log;
  ASSERT_TRUE(log.subscribe(gatt_, Direct));
  const HWND window = hid_->window();
  // The window is fetched before the fixture's manager reference is dropped; an arrival sent
  // afterwards must reach no subscriber.
  manager_.reset();
  InterfaceRecord record(service_class(), keyboard_.path);
  SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&record));
  EXPECT_TRUE(log.entries().empty());
}

TEST_F(GattBusTest, VerifyingAVanishedDeviceUnplugsItOnce) {
  testing::PlugLog log;
  ASSERT_TRUE(log.subscribe(gatt_, Direct));
  const std::string path = path_text(keyboard_.path);
  // A peripheral that is present verifies with no event.
  EXPECT_TRUE(gatt_->verify_device_exists(path));
  EXPECT_TRUE(log.entries().empty());

  system_->remove_peripheral(keyboard_.path);
  auto device = device_for(keyboard_);
  // Once the peripheral is gone, the timeout check fails and reports exactly one unplug for the
  // device's path.
  EXPECT_FALSE(device->verify_connection_following_timeout());
  const auto entries = log.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, "unplug");
  EXPECT_EQ(entries[0].path, path);
}

}  // namespace
}  // namespace dovod::test
