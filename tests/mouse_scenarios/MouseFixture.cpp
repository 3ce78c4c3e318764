/*
 * Builds each mouse scenario: fast device timing, a reset library, and the keyboard-and-mouse
 * simulation installed as the bus. The run-loop host is attached and tandem mode switched on.
 * SetUp then pumps until the wireless mouse shows up among the devices and reports connected. The
 * helpers drive the simulated mouse and wait on the connection counter for the library's reaction.
 */
#include "MouseFixture.h"

#include "LibraryUpdater.h"
#include "dovod/CDovod.h"
#include "protocol/DeviceTuning.h"
#include "sim/SimulatedBus.h"

namespace dovod::testing {
namespace {

// Every delay of the scenario is multiplied by this, so a 500 ms delay runs in 5 ms.
constexpr double kTimeScale = 0.01;

}  // namespace

void MouseScenario::SetUp() {
  use_fast_device_timing();
  CDovod::instance().reset_for_testing();
  sim::Scenario fast = sim::find_scenario("keyboard-and-mouse")->scaled(kTimeScale);
  // A reply later than this counts as lost; sanitizer builds on a busy machine need the margin.
  fast.timing.command_timeout_ms = 300;
  bus = sim::install_simulated_bus(fast);
  ASSERT_TRUE(bus->mouse());
  ASSERT_TRUE(host.attach());
  CDovod::instance().config_set(IDeviceManager::tandem_active, true);
  // Each pump rescans the device list and keeps the wireless mouse's entry; no such device before
  // the wait ends fails SetUp here.
  ASSERT_TRUE(host.pump_until([&] {
    for (const auto& d : CDovod::instance().devices()) {
      if (d->pid() == sim::kMouseWirelessPid) device = d;
    }
    return device != nullptr;
  }));
  // Subscribed before waiting for the connection, so the counters see events from this point on.
  ASSERT_TRUE(connections.subscribe(device, RunLoop));
  ASSERT_TRUE(host.pump_until([&] { return device->connected(); }));
  host.pump();
}

void MouseScenario::TearDown() {
  // The device is null when SetUp stopped before finding the mouse, so there is nothing to
  // unsubscribe.
  if (device) connections.unsubscribe(device);
  device.reset();
  CDovod::instance().reset();
  sim::uninstall_simulated_bus();
  // Puts the device tuning back to its defaults so the fast timing does not reach the next test.
  set_device_tuning(DeviceTuning{});
}

void MouseScenario::lose_link() {
  // The count is taken before the link drops, so only a disconnection after it ends the wait.
  const int before = connections.disconnects;
  mouse().link_lost();
  ASSERT_TRUE(host.pump_until([&] { return connections.disconnects > before; }));
}

void MouseScenario::restore_link() {
  // Same snapshot as for the disconnection: an earlier connect cannot end this wait.
  const int before = connections.connects;
  mouse().link_back();
  ASSERT_TRUE(host.pump_until([&] { return connections.connects > before; }));
}

void MouseScenario::foreign_request(int id, int function, unsigned swid, const Bytes& parameters) {
  // A long report: report id, direct device index, the mouse's table index for `id`, then function
  // in the high nibble and swid in the low one (function 2, swid 3 gives 0x23), parameters from
  // byte 4.
  Bytes request(sim::kLongReportLength, 0);
  request[0] = sim::kLongReportId;
  request[1] = sim::kDirectDeviceIndex;
  request[2] = static_cast<Byte>(mouse().feature_index(id));
  request[3] = static_cast<Byte>(function << 4 | swid);
  std::copy(parameters.begin(), parameters.end(), request.begin() + 4);
  mouse().inject_foreign_request(request);
}

// Of 3 and 4 at least one differs from the device's id, so the answer never equals it.
unsigned MouseScenario::other_swid() { return device->swid() == 3 ? 4 : 3; }

}  // namespace dovod::testing
