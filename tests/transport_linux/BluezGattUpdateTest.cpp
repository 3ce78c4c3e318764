// The whole update over GATT on Linux: the device manager's hidraw bus has no nodes, and its GATT
// bus beside it finds the simulated keyboard as a Bluetooth LE peripheral that a stand-in for the
// Bluetooth daemon serves on a private bus. Values written to the protocol characteristic reach the
// keyboard as long reports; its reports come back as notifications. Each restart drops the link, so
// the peripheral disconnects and its service leaves, then all return.
#include <gtest/gtest.h>

#include <memory>

#include "BluezStandIn.h"
#include "LibraryUpdater.h"
#include "OtherUser.h"
#include "PrivateDbus.h"
#include "RunLoopHost.h"
#include "ScriptedDeviceSource.h"
#include "Source/Linux/BluezGattBus.h"
#include "Source/Linux/HidrawBus.h"
#include "dovod/CDovod.h"
#include "dovod/HardwareBusFactory.h"
#include "dovod/Vs2003SingletonThreadCleanup.h"
#include "protocol/DeviceTuning.h"
#include "sim/Scenario.h"
#include "sim/SimHardwareBus.h"
#include "sim/SimHardwareDevice.h"
#include "sim/SimKeyboard.h"

namespace dovod::test {
namespace {

class BluezGattUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    VORN_REQUIRE_DBUS_TOOLS(false);
    testing::use_fast_device_timing();
    CDovod::instance().reset_for_testing();
  }
  void TearDown() override {
    updater.reset();
    CDovod::instance().reset();
    set_hardware_bus_factory({});
    stand_in.reset();
    dbus.reset();
    set_device_tuning(DeviceTuning{});
  }

  bool run(vorn::testing::BluezStandIn::Options options) {
    sim::Scenario scenario = *sim::find_scenario("normal");
    scenario.collections = sim::Collections::Whole;
    sim::Scenario fast = scenario.scaled(0.01);
    fast.timing.command_timeout_ms = 2000;
    keyboard_bus = sim::SimHardwareBus::create(fast);
    dbus = std::make_unique<vorn::testing::PrivateDbus>();
    if (dbus->address().empty()) return false;
    stand_in = vorn::testing::BluezStandIn::create(dbus->address(), keyboard_bus->collections().at(0), options);
    if (!stand_in->start()) return false;
    set_hardware_bus_factory([address = dbus->address()](const std::shared_ptr<IDeviceManager>&) {
      auto hidraw = std::make_shared<HidrawBus>(std::make_shared<ScriptedDeviceSource>(), make_hidraw_system());
      hidraw->add_secondary_bus(std::make_shared<BluezGattBus>(address));
      return hidraw;
    });
    updater = std::make_unique<testing::LibraryUpdater>();
    return updater->run_to_end(host);
  }

  Vs2003SingletonThreadCleanup guard;
  testing::RunLoopHost host;
  std::shared_ptr<sim::SimHardwareBus> keyboard_bus;
  std::unique_ptr<vorn::testing::PrivateDbus> dbus;
  std::shared_ptr<vorn::testing::BluezStandIn> stand_in;
  std::unique_ptr<testing::LibraryUpdater> updater;
};

// One characteristic kind is enough here: the two differ only in the value each write carries,
// which the device tests show.
TEST_F(BluezGattUpdate, TheKeyboardIsUpdatedThroughItsProtocolCharacteristicAcrossItsRestarts) {
  ASSERT_TRUE(run({})) << (updater ? ::testing::PrintToString(updater->milestones()) : "no update ran");
  const auto& m = updater->milestones();
  ASSERT_TRUE(updater->succeeded()) << ::testing::PrintToString(m);
  EXPECT_EQ(m[1], "application 5.1.16");
  EXPECT_EQ(m.back(), "application 5.1.17");
  EXPECT_EQ(updater->progress(), 183824u);
  EXPECT_EQ(keyboard_bus->keyboard()->application_version(), (sim::FirmwareVersion{0x0501, 0x0017}));
  EXPECT_EQ(updater->device()->bus_type(), 4);
  // Every restart took the peripheral away and brought it back.
  EXPECT_GT(stand_in->departures(), 0);
  EXPECT_GT(stand_in->written(), 0);
}

}  // namespace
}  // namespace dovod::test
