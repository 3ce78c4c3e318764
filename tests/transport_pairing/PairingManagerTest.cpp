// The device manager over a bus that reports Bluetooth buses: every device reaches it through the
// pairing bus, Bluetooth devices only when Bluetooth is active, and a whole update still works
// through the pairing layer.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LibraryUpdater.h"
#include "PairingFixture.h"
#include "Source/PairingDevice.h"
#include "dovod/HardwareBusFactory.h"
#include "dovod/IDevice.h"
#include "dovod/Vs2003SingletonThreadCleanup.h"
#include "protocol/DeviceTuning.h"
#include "sim/SimKeyboard.h"
#include "sim/SimulatedBus.h"

namespace dovod::testing {
namespace {

// Records the manager's announcements in order, so a test can compare whole lists.
class ArrivalLog : public Subscriber<IDeviceManager::ArrivalRemoval> {
 public:
  void onDeviceArrival(std::shared_ptr<IDevice> device) override { arrived.push_back(device); }
  void onDeviceRemoval(std::shared_ptr<IDevice> device) override { removed.push_back(device); }
  std::vector<std::shared_ptr<IDevice>> arrived;
  std::vector<std::shared_ptr<IDevice>> removed;
};

class PairingManagerTest : public ::testing::Test {
 protected:
  // The stack is reported and the factory installed before USB is made active, so any bus the
  // manager builds from then on is this fake with the stack already on it.
  void SetUp() override {
    CDovod::instance().reset_for_testing();
    fake->AddBluetooth(stack);
    // The lambda returns the fixture's current fake member, so replacing fake later changes what
    // the next bus build receives.
    set_hardware_bus_factory([this](const std::shared_ptr<IDeviceManager>&) { return std::shared_ptr<IHardwareBus>(fake); });
    ASSERT_TRUE(host.attach());
    ASSERT_TRUE(CDovod::instance().config_set(IDeviceManager::usb_active, true));
  }

  void TearDown() override {
    CDovod::instance().reset_for_testing();
    // Clearing the factory keeps the lambda that captured this from outliving the fixture.
    set_hardware_bus_factory(nullptr);
  }

  void listen() {
    // Subscribes on the run loop, then pumps, so that the announcements queued so far reach
    // arrivals before the test checks them.
    ASSERT_TRUE(arrivals.subscribe(std::shared_ptr<IDeviceManager>(CDovod::instance()), RunLoop));
    host.pump();
  }

  // Devices present when the buses start are listed, not announced.
  static std::shared_ptr<IDevice> listed_on(const std::string& path) {
    // A linear search by hardware path that returns null when the manager accepted no device on
    // that path.
    for (const auto& device : CDovod::instance().devices()) {
      if (device->hardware_device()->path() == path) return device;
    }
    return nullptr;
  }

  std::shared_ptr<FakeHardwareBus> fake = FakeHardwareBus::create();
  std::shared_ptr<FakeBluetoothBus> stack = std::make_shared<FakeBluetoothBus>();
  RunLoopHost host;
  ArrivalLog arrivals;
};

TEST_F(PairingManagerTest, BluetoothDevicesAreAcceptedOnlyWhenTheirKindIsActive) {
  struct Case {
    const char* what;
    unsigned item;
    bool low_energy;
    bool active;
    bool accepted;
  };
  // item is the configuration key that is set to active. Tracing the third case, a low-energy
  // device with only bluetooth_active on is refused, while the fourth case accepts it under
  // ble_active.
  const Case cases[] = {
      {"classic, Bluetooth off", IDeviceManager::bluetooth_active, false, false, false},
      {"classic, Bluetooth on", IDeviceManager::bluetooth_active, false, true, true},
      {"low energy, Bluetooth on only", IDeviceManager::bluetooth_active, true, true, false},
      {"low energy, BLE on", IDeviceManager::ble_active, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a new fake and stack: the factory returns the current fake member, and
    // pairings would otherwise carry over from the previous case.
    CDovod::instance().reset_for_testing();
    fake = FakeHardwareBus::create();
    stack = std::make_shared<FakeBluetoothBus>();
    fake->AddBluetooth(stack);
    arrivals.arrived.clear();
    ASSERT_TRUE(host.attach());
    ASSERT_TRUE(CDovod::instance().config_set(IDeviceManager::usb_active, true));
    ASSERT_TRUE(CDovod::instance().config_set(c.item, c.active));
    // Only the Bluetooth path is paired; the USB path is present but unknown to the stack.
    stack->Pair("hid#bt_kbd", "radio", c.low_energy);
    fake->AddPresent("hid#bt_kbd", maker::kKeyboardPid);
    fake->AddPresent("hid#usb_kbd", maker::kKeyboardPid);
    listen();

    const auto usb = listed_on("hid#usb_kbd");
    ASSERT_NE(usb, nullptr);
    // The USB keyboard is wrapped in a PairingDevice as well. Bus type 0 marks it as not
    // Bluetooth, while an accepted Bluetooth device has type 2 for classic and 3 for low energy.
    EXPECT_NE(std::dynamic_pointer_cast<PairingDevice>(usb->hardware_device()), nullptr);
    EXPECT_EQ(usb->hardware_device()->bus_type(), 0);
    const auto bt = listed_on("hid#bt_kbd");
    EXPECT_EQ(bt != nullptr, c.accepted);
    if (bt) {
      EXPECT_EQ(bt->hardware_device()->bus_type(), c.low_energy ? 3 : 2);
    }
  }
}

TEST_F(PairingManagerTest, ABluetoothDeviceStaysWhileItsPairingLastsAndLeavesWithIt) {
  ASSERT_TRUE(CDovod::instance().config_set(IDeviceManager::bluetooth_active, true));
  auto bt = stack->Pair("hid#bt_kbd", "radio");
  fake->AddPresent("hid#bt_kbd", maker::kKeyboardPid);
  listen();
  const auto device = listed_on("hid#bt_kbd");
  ASSERT_NE(device, nullptr);

  // While the pairing lasts, an unplug only disconnects the wrapped device and the replug
  // reconnects the same one, and neither event reaches arrivals.
  fake->SimulateUnplug("hid#bt_kbd");
  host.pump();
  EXPECT_TRUE(arrivals.removed.empty());
  EXPECT_FALSE(device->hardware_device()->connected());
  fake->SimulatePlug("hid#bt_kbd", maker::kKeyboardPid);
  host.pump();
  EXPECT_TRUE(arrivals.arrived.empty());
  EXPECT_TRUE(device->hardware_device()->connected());

  // The manager's listing asks the stack again, which no longer knows the pairing.
  bt->paired = false;
  // The returned listing is discarded; the call matters only because it asks the stack again, and
  // the pump then delivers the removal.
  CDovod::instance().devices();
  host.pump();
  EXPECT_EQ(arrivals.removed, std::vector<std::shared_ptr<IDevice>>{device});
  EXPECT_TRUE(CDovod::instance().devices().empty());
}

TEST_F(PairingManagerTest, AConfigurationChangeTakesEveryWrappedDeviceAway) {
  fake->AddPresent("hid#usb_kbd", maker::kKeyboardPid);
  listen();
  const auto before = listed_on("hid#usb_kbd");
  ASSERT_NE(before, nullptr);
  // Enabling tandem_active rebuilds the devices. The old device is removed and exactly one new one
  // arrives over a different hardware device, and that one is all devices() then lists.
  ASSERT_TRUE(CDovod::instance().config_set(IDeviceManager::tandem_active, true));
  host.pump();
  EXPECT_EQ(arrivals.removed, std::vector<std::shared_ptr<IDevice>>{before});
  ASSERT_EQ(arrivals.arrived.size(), 1u);
  EXPECT_NE(arrivals.arrived[0]->hardware_device(), before->hardware_device());
  EXPECT_EQ(CDovod::instance().devices(), arrivals.arrived);
}

// A platform bus that reports a Bluetooth stack beside the simulated keyboard's bus, so that the
// update runs through the pairing layer as it does on Windows.
class BluetoothReportingBus : public IHardwareBus,
                              public Producer<IHardwareBus::PlugUnplug>,
                              public Subscriber<IHardwareBus::PlugUnplug> {
 public:
  BluetoothReportingBus(std::shared_ptr<IHardwareBus> inner, std::shared_ptr<IBluetoothBus> stack)
      : inner_(std::move(inner)), stack_(std::move(stack)) {}

  // Subscribes directly to the inner bus before listing and returns nothing if that fails, so
  // plugs that come after the listing are forwarded.
  std::vector<std::shared_ptr<IHardwareDevice>> devices() override {
    if (!Subscriber<IHardwareBus::PlugUnplug>::subscribe(inner_, Direct)) return {};
    return inner_->devices();
  }
  // Always reports the single fake stack; every other query goes to the inner bus.
  std::vector<std::shared_ptr<IBluetoothBus>> bluetooth_busses() override { return {stack_}; }
  bool wants_combiner() override { return inner_->wants_combiner(); }
  std::vector<std::shared_ptr<IHardwareSecondaryBus>> secondary_busses() override { return inner_->secondary_busses(); }
  void refresh() override { inner_->refresh(); }

  // Passes the inner bus's plugs on unchanged to this bus's own subscribers.
  void onPlug(std::shared_ptr<IHardwareDevice> device) override {
    produce([device](IHardwareBus::PlugUnplug* s) { s->onPlug(device); }, "BluetoothReportingBus::onPlug");
  }
  void onUnplug(std::shared_ptr<IHardwareDevice> device) override {
    produce([device](IHardwareBus::PlugUnplug* s) { s->onUnplug(device); }, "BluetoothReportingBus::onUnplug");
  }

 protected:
  // A new subscriber also makes this bus subscribe to the inner bus, and the subscription succeeds
  // only if that inner subscription does.
  bool on_subscribe(Subscriber<IHardwareBus::PlugUnplug>*) override {
    return Subscriber<IHardwareBus::PlugUnplug>::subscribe(inner_, Direct);
  }

 private:
  const std::shared_ptr<IHardwareBus> inner_;
  const std::shared_ptr<IBluetoothBus> stack_;
};

TEST(PairingUpdateTest, AWholeUpdateRunsThroughThePairingLayer) {
  // Fast device timing and a scenario scaled by 0.01 keep the update short, and the 300 ms command
  // timeout is set after the scaling.
  use_fast_device_timing();
  CDovod::instance().reset_for_testing();
  Vs2003SingletonThreadCleanup guard;
  RunLoopHost host;
  sim::Scenario scenario = sim::find_scenario("normal")->scaled(0.01);
  scenario.timing.command_timeout_ms = 300;
  auto sim_bus = sim::install_simulated_bus(scenario);
  // The simulated factory is copied before it is replaced, so the new factory can wrap the bus it
  // builds.
  const HardwareBusFactory simulated = hardware_bus_factory();
  auto stack = std::make_shared<FakeBluetoothBus>();
  std::vector<std::shared_ptr<IHardwareDevice>> seen;
  set_hardware_bus_factory([simulated, stack](const std::shared_ptr<IDeviceManager>& manager) {
    return std::shared_ptr<IHardwareBus>(std::make_shared<BluetoothReportingBus>(simulated(manager), stack));
  });

  auto updater = std::make_unique<LibraryUpdater>();
  // Each time the callback runs, it keeps the hardware device the updater is using, so every one
  // collected can be checked for the pairing wrapper.
  ASSERT_TRUE(updater->run_to_end(host, [&] {
    if (updater->device()) seen.push_back(updater->device()->hardware_device());
  }));
  EXPECT_TRUE(updater->succeeded()) << ::testing::PrintToString(updater->milestones());
  // The update must end at the new application version, and the simulated keyboard must then
  // report that same version.
  EXPECT_EQ(updater->milestones().back(), "application 5.1.17");
  EXPECT_EQ(sim_bus->keyboard()->application_version(), (sim::FirmwareVersion{0x0501, 0x0017}));
  ASSERT_FALSE(seen.empty());
  for (const auto& hwdev : seen) EXPECT_NE(std::dynamic_pointer_cast<PairingDevice>(hwdev), nullptr);

  // The updater is destroyed before the manager is reset. The simulated bus and the factory are
  // removed afterwards, and device tuning goes back to its defaults.
  updater.reset();
  CDovod::instance().reset();
  sim::uninstall_simulated_bus();
  set_hardware_bus_factory(nullptr);
  set_device_tuning(DeviceTuning{});
}

}  // namespace
}  // namespace dovod::testing
