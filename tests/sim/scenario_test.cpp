// The scenario catalogue, its scaling, and installing the simulated bus through the library's seam.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "dovod/HardwareBusFactory.h"
#include "dovod/LastError.h"
#include "sim/SimKeyboard.h"
#include "sim/SimulatedBus.h"

namespace {

// On POSIX a null value removes the variable. On Windows, _putenv_s with an empty value removes it
// as well.
void set_simulate(const char* value) {
#ifdef _WIN32
  _putenv_s(sim::kSimulateVariable, value ? value : "");
#else
  if (value) {
    setenv(sim::kSimulateVariable, value, 1);
  } else {
    unsetenv(sim::kSimulateVariable);
  }
#endif
}

// Clearing the variable and uninstalling the bus after every test means later tests get the
// platform bus again.
class SimulateVariable : public ::testing::Test {
 protected:
  void TearDown() override {
    set_simulate(nullptr);
    sim::uninstall_simulated_bus();
  }
};

// Lookup is exact and case-sensitive: "Normal" and the empty name find nothing.
TEST(ScenarioCatalogue, HasEveryNamedScenarioOnce) {
  for (const char* name : {"normal", "in-bootloader", "up-to-date", "lost-replies", "removed-mid-transfer",
                           "bootloader-rejects", "bootloader-fails", "power-loss", "foreign-traffic",
                           "slow-link", "replug-on-restart", "keyboard-and-mouse"}) {
    const auto found = sim::find_scenario(name);
    ASSERT_TRUE(found) << name;
    EXPECT_EQ(found->name, name);
  }
  EXPECT_FALSE(sim::find_scenario("Normal"));
  EXPECT_FALSE(sim::find_scenario(""));
}

// With a factor of 0.01, 3 ms would become 0.03 and is raised to 1, 0 stays 0, and 1000 becomes
// 10. Fault occurrences are counts, not delays, so they are left unscaled.
TEST(ScenarioCatalogue, ScalingShrinksEveryDelayButKeepsThemNonZero) {
  sim::Scenario s = *sim::find_scenario("removed-mid-transfer");
  s.timing = {3, 0, 1000};
  const sim::Scenario scaled = s.scaled(0.01);
  EXPECT_EQ(scaled.timing.host_to_device_ms, 1) << "a delay never scales away";
  EXPECT_EQ(scaled.timing.device_to_host_ms, 0);
  EXPECT_EQ(scaled.timing.restart_ms, 10);
  ASSERT_EQ(scaled.faults.size(), 1u);
  EXPECT_EQ(scaled.faults[0].duration_ms, 15);
  EXPECT_EQ(scaled.faults[0].when.occurrence, s.faults[0].when.occurrence);
}

// The variable's value picks the scenario, and make_hardware_bus then returns that same installed
// bus on each call.
TEST_F(SimulateVariable, NamesTheScenarioThatTheDeviceManagerGets) {
  set_simulate("in-bootloader");
  const auto bus = sim::install_simulated_bus_from_environment();
  ASSERT_TRUE(bus);
  EXPECT_EQ(bus->keyboard()->scenario().name, "in-bootloader");
  EXPECT_EQ(dovod::make_hardware_bus(nullptr), bus);
  EXPECT_EQ(dovod::make_hardware_bus(nullptr), bus) << "the same bus every time";
}

// An unset variable is not an error and leaves the last error at None. An unknown name fails with
// NotPresent.
TEST_F(SimulateVariable, UnsetInstallsNothingAndAnUnknownNameFails) {
  set_simulate(nullptr);
  EXPECT_FALSE(sim::install_simulated_bus_from_environment());
  EXPECT_EQ(dovod::last_error().code, dovod::ErrorCode::None);

  set_simulate("no-such-scenario");
  EXPECT_FALSE(sim::install_simulated_bus_from_environment());
  EXPECT_EQ(dovod::last_error().code, dovod::ErrorCode::NotPresent);
}

// Once uninstalled, make_hardware_bus no longer returns the simulated bus.
TEST_F(SimulateVariable, UninstallGivesThePlatformBusBack) {
  const auto bus = sim::install_simulated_bus(*sim::find_scenario("normal"));
  ASSERT_EQ(dovod::make_hardware_bus(nullptr), bus);
  sim::uninstall_simulated_bus();
  EXPECT_NE(dovod::make_hardware_bus(nullptr), bus);
}

}  // namespace
