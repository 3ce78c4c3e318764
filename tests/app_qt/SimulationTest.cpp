/*
 * Tests how the simulation settings are read from environment variables: the scale, the fixed
 * latency and the attach mode, and how they shape the timing of a known scenario. Each test sets
 * the variables with setenv, reads a SimulationRequest, derives timing or a scenario from it, and
 * unsets the variables at the end so that later tests start clean.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/simulation/Simulation.h"

namespace vorn::qt {
namespace {

TEST(SimulationTest, ScaleMustBeAPlainNumberAboveZeroAndAtMostAHundred) {
  struct Case {
    const char* text;
    std::optional<double> expected;
  };
  // Only a plain number in (0, 100] is accepted. Null, empty, zero, negative values, values above
  // 100, trailing text, nan, inf, overflow and a lone space are all rejected.
  const Case cases[] = {{"0.01", 0.01}, {"1", 1.0},          {"100", 100.0},    {"1e-2", 0.01},
                        {nullptr, {}},  {"", {}},            {"0", {}},         {"-0.5", {}},
                        {"100.5", {}},  {"0.1x", {}},        {"nan", {}},       {"inf", {}},
                        {"1e400", {}},  {" ", {}}};
  for (const Case& c : cases) {
    EXPECT_EQ(ParseScale(c.text), c.expected) << (c.text ? c.text : "null");
  }
}

// The scale counts only together with a scenario the catalogue knows.
TEST(SimulationTest, DelaysAreScaledOnlyForAKnownScenario) {
  struct Case {
    const char* scenario;
    const char* scale;
    std::uint32_t packet_ms;
    long grace_ms;
  };
  // With normal and 0.01 the packet timer is 5000 × 0.01 = 50 ms and the grace is 1000 × 0.01 = 10
  // ms. A bad scale, an empty or unknown scenario, or no scale at all leaves 5000 and 1000.
  const Case cases[] = {{"normal", "0.01", 50, 10},     {"normal", "bogus", 5000, 1000},
                        {"", "0.01", 5000, 1000},       {"no-such-scenario", "0.01", 5000, 1000},
                        {"slow-link", nullptr, 5000, 1000}};
  for (const Case& c : cases) {
    setenv("DOVOD_SIMULATE", c.scenario, 1);
    if (c.scale) setenv(kSimulateScaleVariable, c.scale, 1);
    else unsetenv(kSimulateScaleVariable);
    const SimulationRequest request = ReadSimulationRequest();
    EXPECT_EQ(TimingFor(request).packet_ms, c.packet_ms) << c.scenario << " " << (c.scale ? c.scale : "");
    // The countdown tick is a fifth of the packet timer, so 50 gives 10.
    EXPECT_EQ(TimingFor(request).countdown_tick_ms, c.packet_ms / 5) << c.scenario;
    EXPECT_EQ(HostConfigFor(request).shutdown_grace.count(), c.grace_ms) << c.scenario;
  }
  unsetenv("DOVOD_SIMULATE");
  unsetenv(kSimulateScaleVariable);
}

TEST(SimulationTest, LatencyMustBeWholeMillisecondsUpToASecond) {
  struct Case {
    const char* text;
    std::optional<int> expected;
  };
  // Latency takes digits only, from 0 to 1000. Signs, spaces, fractions, units, 1001 and an
  // overflowing number are refused.
  const Case cases[] = {{"0", 0},      {"1", 1},      {"1000", 1000}, {nullptr, {}}, {"", {}},
                        {"-1", {}},    {"+1", {}},    {" 1", {}},     {"1.5", {}},   {"1ms", {}},
                        {"1001", {}},  {"99999999999999999999", {}}};
  for (const Case& c : cases) {
    EXPECT_EQ(ParseLatency(c.text), c.expected) << (c.text ? c.text : "null");
  }
}

// The latency replaces the scenario's own after the scale, so the other delays can be short while
// each report takes what a benchmark asks for; a rejected latency leaves the scenario's.
TEST(SimulationTest, LatencyAppliesAfterTheScaleToEitherDirection) {
  struct Case {
    const char* scenario;
    const char* scale;
    const char* latency;
    int wire_ms;
    int restart_ms;
  };
  // slow-link's own wire time is 4 ms, which scale 0.5 halves to 2 when no latency is set. A
  // latency of 1 replaces it after scaling, while restart_ms (1000 unscaled) still follows the
  // scale: 1000 × 0.02 = 20.
  const Case cases[] = {{"normal", "0.02", "1", 1, 20},      {"slow-link", "0.5", "1", 1, 500},
                        {"slow-link", "0.5", nullptr, 2, 500}, {"slow-link", nullptr, "bogus", 4, 1000},
                        {"normal", nullptr, "0", 0, 1000}};
  for (const Case& c : cases) {
    setenv("DOVOD_SIMULATE", c.scenario, 1);
    if (c.scale) setenv(kSimulateScaleVariable, c.scale, 1);
    else unsetenv(kSimulateScaleVariable);
    if (c.latency) setenv(kSimulateLatencyVariable, c.latency, 1);
    else unsetenv(kSimulateLatencyVariable);
    const SimulationRequest request = ReadSimulationRequest();
    const std::optional<sim::Scenario> scenario = ScenarioFor(request);
    ASSERT_TRUE(scenario) << c.scenario;
    EXPECT_EQ(scenario->timing.host_to_device_ms, c.wire_ms) << c.scenario << " " << (c.latency ? c.latency : "");
    EXPECT_EQ(scenario->timing.device_to_host_ms, c.wire_ms) << c.scenario << " " << (c.latency ? c.latency : "");
    EXPECT_EQ(scenario->timing.restart_ms, c.restart_ms) << c.scenario;
    // Without the attach variable, the keyboard sits behind a receiver.
    EXPECT_TRUE(scenario->receiver) << c.scenario;
  }
  setenv("DOVOD_SIMULATE", "no-such-scenario", 1);
  EXPECT_FALSE(ScenarioFor(ReadSimulationRequest()));
  unsetenv("DOVOD_SIMULATE");
  unsetenv(kSimulateScaleVariable);
  unsetenv(kSimulateLatencyVariable);
}

TEST(SimulationTest, TheKeyboardIsBehindItsReceiverUnlessACableIsAskedFor) {
  struct Case {
    const char* attach;
    bool receiver;
    bool rejected;
  };
  // Only the exact lowercase "cable" drops the receiver. Other capitalisations, trailing spaces or
  // other words are flagged as rejected and keep the receiver.
  const Case cases[] = {{nullptr, true, false},   {"receiver", true, false}, {"cable", false, false},
                        {"Cable", true, true},     {"cable ", true, true},    {"usb", true, true}};
  setenv("DOVOD_SIMULATE", "normal", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attach ? c.attach : "unset");
    if (c.attach) setenv(kSimulateAttachVariable, c.attach, 1);
    else unsetenv(kSimulateAttachVariable);
    const SimulationRequest request = ReadSimulationRequest();
    EXPECT_EQ(request.attach_rejected, c.rejected);
    const std::optional<sim::Scenario> scenario = ScenarioFor(request);
    ASSERT_TRUE(scenario);
    EXPECT_EQ(scenario->receiver.has_value(), c.receiver);
  }
  unsetenv("DOVOD_SIMULATE");
  unsetenv(kSimulateAttachVariable);
}

}  // namespace
}  // namespace vorn::qt
