// The pairing layer on Windows: the HID bus's Bluetooth bus over the stand-in's Bluetooth stack,
// under a combiner and a pairing bus as the device manager stacks them. A keyboard whose two
// collections hang below a Bluetooth device node of a radio is a Bluetooth device; it follows its
// pairing through the window's device changes and the stack's answers.

#include <gtest/gtest.h>
#include <windows.h>
#include <dbt.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "GattFixture.h"
#include "HidInterface.h"
#include "RunLoopHost.h"
#include "ScriptedBluetoothSystem.h"
#include "Source/PairingBus.h"
#include "Source/PairingDevice.h"
#include "Source/Windows/BluetoothMicrosoftBus.h"
#include "core/FilterBusFactory.h"
#include "dovod/CDovod.h"
#include "dovod/MakerValues.h"

namespace dovod::test {
namespace {

constexpr std::uint64_t kAddress = 0x001122334455;
constexpr DEVINST kRadioNode = 900;
const ScriptedRadio kRadio{L"\\\\?\\usb#vid_0a12&pid_0001#5&2e&0&2#{0850302a-b344-4fda-9be9-90576b8d46f0}", kRadioNode,
                           L"USB\\VID_0A12&PID_0001\\5&2E&0&2"};

// Every announcement of the pairing bus as "+path" or "-path".
class PlugLog : public Subscriber<IHardwareBus::PlugUnplug> {
 public:
  void onPlug(std::shared_ptr<IHardwareDevice> device) override { events.push_back("+" + device->path()); }
  void onUnplug(std::shared_ptr<IHardwareDevice> device) override { events.push_back("-" + device->path()); }
  bool has(const std::string& event) const { return std::count(events.begin(), events.end(), event) > 0; }
  std::vector<std::string> events;
};

class ConnectLog : public Subscriber<IHardwareDevice::Connect> {
 public:
  void onConnect(std::shared_ptr<IHardwareDevice>) override { events.push_back("connect"); }
  void onDisconnect(std::shared_ptr<IHardwareDevice>) override { events.push_back("disconnect"); }
  std::vector<std::string> events;
};

class BluetoothPairing : public ::testing::Test {
 protected:
  void SetUp() override {
    CDovod::instance().reset_for_testing();
    ASSERT_TRUE(host.attach());
    manager->items[IDeviceManager::bluetooth_active] = true;
    system->add_radio(kRadio);
    system->set_pairing(kRadioNode, kAddress, true, true);
    add_keyboard(1);
    add_keyboard(3);
    // Interface 1 is the Bluetooth keyboard: its device node belongs to the radio and carries the
    // address; its collections' instances begin with the prefix the node gives its children.
    system->add_device_node(100, bt_short.parent_instance, kRadioNode);
    system->set_registry_address(100, kAddress);
    system->set_registry_text(100, L"ParentIDPrefix", L"7&2F0A01");
    hid->init();
    ASSERT_EQ(hid->bluetooth_busses().size(), 1u);
    bluetooth = std::dynamic_pointer_cast<BluetoothMicrosoftBus>(hid->bluetooth_busses()[0]);
    ASSERT_TRUE(bluetooth);
    pairing = std::make_shared<PairingBus>(manager, make_combiner_bus(manager, hid));
    ASSERT_TRUE(log.subscribe(pairing, RunLoop));
    for (const auto& device : pairing->devices()) {
      if (device->path() == bt_key) bt = std::dynamic_pointer_cast<PairingDevice>(device);
      if (device->path() == usb_key) usb = std::dynamic_pointer_cast<PairingDevice>(device);
    }
    ASSERT_TRUE(bt);
    ASSERT_TRUE(usb);
    // The combiner announces the devices its listing completed as well; that is not under test here.
    host.pump();
    log.events.clear();
  }

  void TearDown() override {
    pairing.reset();
    CDovod::instance().reset_for_testing();
  }

  void add_keyboard(int interface_number) {
    auto short_row = maker_collection(maker::kVendorId, maker::kKeyboardPid, 1, 7, 0x10, interface_number, 1);
    auto long_row = maker_collection(maker::kVendorId, maker::kKeyboardPid, 2, 20, 0x11, interface_number, 2);
    system->add_interface(short_row);
    system->add_interface(long_row);
    if (interface_number == 1) {
      bt_short = short_row;
      bt_long = long_row;
      bt_key = path_text(short_row.parent_instance);
    } else {
      usb_key = path_text(short_row.parent_instance);
    }
  }

  void send(WPARAM event, const GUID& interface_class, const std::wstring& path) {
    InterfaceRecord record(interface_class, path);
    SendMessageW(hid->window(), WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&record.header));
    host.pump();
  }

  // The keyboard's collections leave, as Windows removes them when the link or the pairing ends.
  void remove_collections() {
    for (const HidInterface* row : {&bt_short, &bt_long}) {
      system->remove_interface(row->path);
      send(DBT_DEVICEREMOVECOMPLETE, kHidInterfaceClass, row->path);
    }
  }

  void restore_collections() {
    for (const HidInterface* row : {&bt_short, &bt_long}) {
      system->add_interface(*row);
      send(DBT_DEVICEARRIVAL, kHidInterfaceClass, row->path);
    }
  }

  testing::RunLoopHost host;
  std::shared_ptr<ScriptedBluetoothSystem> system = std::make_shared<ScriptedBluetoothSystem>();
  std::shared_ptr<ConfiguredManager> manager = std::make_shared<ConfiguredManager>();
  std::shared_ptr<ScriptedHidBus> hid = std::make_shared<ScriptedHidBus>(manager, system);
  std::shared_ptr<BluetoothMicrosoftBus> bluetooth;
  std::shared_ptr<PairingBus> pairing;
  HidInterface bt_short, bt_long;
  // The combined devices are named after their collections' parent node.
  std::string bt_key;
  std::string usb_key;
  std::shared_ptr<PairingDevice> bt;
  std::shared_ptr<PairingDevice> usb;
  PlugLog log;
};

TEST_F(BluetoothPairing, CollectionsBelowAPairingAreABluetoothDeviceAndOthersPassThrough) {
  EXPECT_EQ(bt->bus_type(), 2);
  EXPECT_TRUE(bt->connected());
  EXPECT_EQ(bt->bluetooth()->connected_radio(), path_text(kRadio.instance));
  EXPECT_EQ(usb->bus_type(), 0);
  EXPECT_FALSE(usb->is_bluetooth());
  EXPECT_EQ(system->open_keys(), 0);

  // A key whose prefix does not begin the child's instance was left behind by another device.
  system->set_registry_text(300, L"ParentIDPrefix", L"9&ffff");
  system->set_registry_address(300, kAddress);
  EXPECT_FALSE(bluetooth->device_paired_on_path(usb_key));
}

TEST_F(BluetoothPairing, UnpairingUnplugsTheDevice) {
  enum class Found { ByRefresh, ByRemovalNotice };
  for (Found found : {Found::ByRefresh, Found::ByRemovalNotice}) {
    SCOPED_TRACE(found == Found::ByRefresh ? "refresh" : "removal notice");
    if (found == Found::ByRemovalNotice) {
      // Paired again, and listed again as a new Bluetooth device.
      system->set_pairing(kRadioNode, kAddress, true, true);
      restore_collections();
      ASSERT_TRUE(log.has("+" + bt_key));
      log.events.clear();
    }
    system->set_pairing(kRadioNode, kAddress, false, false);
    if (found == Found::ByRefresh) {
      pairing->refresh();
      host.pump();
    } else {
      remove_collections();
    }
    EXPECT_EQ(log.events, std::vector<std::string>{"-" + bt_key});
    if (found == Found::ByRefresh) remove_collections();
  }
}

TEST_F(BluetoothPairing, ADeviceUnpluggedWhileStillPairedIsOnlyDisconnected) {
  ConnectLog links;
  ASSERT_TRUE(links.subscribe(std::shared_ptr<IHardwareDevice>(bt), RunLoop));
  ASSERT_TRUE(bt->open());
  const auto first = bt->inner();

  system->set_pairing(kRadioNode, kAddress, true, false);
  remove_collections();
  EXPECT_FALSE(log.has("-" + bt_key)) << ::testing::PrintToString(log.events);
  EXPECT_FALSE(bt->connected());
  EXPECT_FALSE(bt->verify_connection_following_timeout());
  EXPECT_EQ(links.events, std::vector<std::string>{"disconnect"});

  system->set_pairing(kRadioNode, kAddress, true, true);
  restore_collections();
  EXPECT_FALSE(log.has("+" + bt_key)) << ::testing::PrintToString(log.events);
  EXPECT_TRUE(bt->connected());
  EXPECT_NE(bt->inner(), nullptr);
  EXPECT_NE(bt->inner(), first);
  EXPECT_EQ(links.events, (std::vector<std::string>{"disconnect", "connect"}));
  bt->close();
}

TEST_F(BluetoothPairing, ARadiosRemovalTakesItsPairings) {
  system->remove_radio(kRadio.path);
  send(DBT_DEVICEREMOVECOMPLETE, kRadioInterfaceClass, kRadio.path);
  EXPECT_EQ(log.events, std::vector<std::string>{"-" + bt_key});
  EXPECT_TRUE(bluetooth->radios().empty());
  EXPECT_FALSE(bluetooth->device_paired_on_path(bt_key));

  // A radio plugged back in is followed again, and so are its pairings.
  system->add_radio(kRadio);
  system->set_pairing(kRadioNode, kAddress, true, true);
  send(DBT_DEVICEARRIVAL, kRadioInterfaceClass, kRadio.path);
  EXPECT_EQ(bluetooth->radios(), std::vector<std::string>{path_text(kRadio.instance)});
  EXPECT_TRUE(bluetooth->device_paired_on_path(bt_key));
}

}  // namespace
}  // namespace dovod::test
