// The whole update through the pairing layer on Linux: the simulated keyboard's node comes through
// the hidraw bus as a Bluetooth node, and the Bluetooth daemon's stand-in (python3-dbusmock on a
// private bus) says the keyboard with that address is paired and connected. The manager takes it as
// a Bluetooth device; each restart takes the node away while the pairing stays, so the device is
// only disconnected and reconnected.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "BluezPairingFixture.h"
#include "LibraryUpdater.h"
#include "SimHidrawWire.h"
#include "dovod/HardwareBusFactory.h"
#include "dovod/Vs2003SingletonThreadCleanup.h"
#include "protocol/DeviceTuning.h"
#include "sim/SimHardwareBus.h"
#include "sim/SimKeyboard.h"

namespace dovod::test {
namespace {

class BluezPairingUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    VORN_REQUIRE_DBUS_TOOLS(true);
    testing::use_fast_device_timing();
    CDovod::instance().reset_for_testing();
  }
  void TearDown() override {
    updater.reset();
    CDovod::instance().reset();
    set_hardware_bus_factory({});
    wire.reset();
    control.reset();
    mock.reset();
    set_device_tuning(DeviceTuning{});
  }

  Vs2003SingletonThreadCleanup guard;
  testing::RunLoopHost host;
  std::unique_ptr<BluezMock> mock;
  std::unique_ptr<BluezPairingControl> control;
  std::shared_ptr<sim::SimHardwareBus> keyboard_bus;
  std::shared_ptr<SimHidrawWire> wire;
  std::unique_ptr<testing::LibraryUpdater> updater;
};

TEST_F(BluezPairingUpdate, APairedKeyboardIsUpdatedAsABluetoothDeviceAcrossItsRestarts) {
  mock = std::make_unique<BluezMock>();
  ASSERT_TRUE(mock->started()) << mock->why();
  control = std::make_unique<BluezPairingControl>(mock->address());
  const MockPeripheral keyboard;
  ASSERT_FALSE(mock->add(keyboard).empty());
  ASSERT_TRUE(control->pair(keyboard));
  ASSERT_TRUE(mock->connect(keyboard));

  keyboard_bus = sim::SimHardwareBus::create(sim::find_scenario("normal")->scaled(0.01));
  auto source = std::make_shared<ScriptedDeviceSource>();
  wire = std::make_shared<SimHidrawWire>(keyboard_bus, source);
  HidrawNode node = hid_node(SimHidrawWire::kNode, kHidBusBluetooth, "c8:a1:b2:c3:d4:e5");
  node.product_id = static_cast<std::uint16_t>(maker::kKeyboardPid);
  wire->describe_node(node);
  ASSERT_TRUE(wire->start());
  // One bus for every call: the scripted source's events go to one monitor.
  auto hidraw = std::make_shared<HidrawBus>(source, wire);
  std::weak_ptr<HidrawBus> weak = hidraw;
  hidraw->add_bluetooth_bus(std::make_shared<BluezBluetoothBus>(mock->address(), [weak](const std::string& path) {
    auto bus = weak.lock();
    return bus ? bus->node_on_path(path) : std::nullopt;
  }));
  set_hardware_bus_factory([hidraw](const std::shared_ptr<IDeviceManager>&) { return hidraw; });
  // The manager accepts Bluetooth devices only when told to.
  ASSERT_TRUE(CDovod::instance().config_set(IDeviceManager::bluetooth_active, true));

  updater = std::make_unique<testing::LibraryUpdater>();
  ASSERT_TRUE(updater->run_to_end(host)) << ::testing::PrintToString(updater->milestones());
  ASSERT_TRUE(updater->succeeded()) << ::testing::PrintToString(updater->milestones());
  EXPECT_EQ(updater->milestones()[1], "application 5.1.16");
  EXPECT_EQ(updater->milestones().back(), "application 5.1.17");
  EXPECT_EQ(updater->progress(), 183824u);
  EXPECT_EQ(keyboard_bus->keyboard()->application_version(), (sim::FirmwareVersion{0x0501, 0x0017}));
  EXPECT_EQ(updater->device()->bus_type(), 2);
  // The pairing lasted through the restarts (into the bootloader, between the images, back to the
  // application), so the device was only disconnected and never removed once the update began.
  const auto& m = updater->milestones();
  const auto begun = std::find(m.begin(), m.end(), "application 5.1.16");
  EXPECT_EQ(std::count(begun, m.end(), "removal"), 0) << ::testing::PrintToString(m);
  EXPECT_GE(std::count(begun, m.end(), "disconnect"), 3) << ::testing::PrintToString(m);
}

}  // namespace
}  // namespace dovod::test
