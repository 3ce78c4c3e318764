/*
 * Turns the DOVOD_* environment variables into a SimulationRequest and applies it.
 * ReadSimulationRequest only reads and validates, keeping rejected values as flags. TimingFor,
 * HostConfigFor and ScenarioFor derive scaled settings from the request. StartSimulation or
 * StartReplay then installs the simulated bus or a replay, scales the library's device delays and
 * logs what was ignored. A replay takes precedence over a scenario, and the scale applies only
 * when Scaled says so.
 */
#include "app/simulation/Simulation.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/AppLog.h"
#include "app/WideText.h"
#include "protocol/DeviceTuning.h"
#include "sim/SimKeyboard.h"
#include "sim/SimulatedBus.h"

namespace vorn {
namespace {

// Rounds to the nearest millisecond but never below 1, so a positive delay stays positive, while 0
// and negative values pass unchanged. At factor 0.01, 250 ms gives 2.5, rounded to 3, and 5 ms
// gives 0.05, raised to 1.
int ScaleMs(int ms, double factor) {
  if (ms <= 0) return ms;
  const long scaled = std::lround(ms * factor);
  return scaled < 1 ? 1 : static_cast<int>(scaled);
}

bool Scaled(const SimulationRequest& request) {
  return (request.known || !request.replay.empty()) && request.scale != 1.0;
}

}  // namespace

std::optional<double> ParseScale(const char* text) {
  if (!text || !*text) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  // errno catches out-of-range values and the end pointer catches trailing text: "0.05" passes,
  // while "2x" and "inf" do not.
  if (errno != 0 || end == text || *end != '\0' || !std::isfinite(value)) return std::nullopt;
  if (!(value > 0.0) || value > 100.0) return std::nullopt;
  return value;
}

std::optional<int> ParseLatency(const char* text) {
  // Requiring a digit first refuses the sign and leading spaces that strtol would accept, so "-5"
  // and " 7" fail; "1000" passes and "1001" does not.
  if (!text || *text < '0' || *text > '9') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || value > 1000) return std::nullopt;
  return static_cast<int>(value);
}

SimulationRequest ReadSimulationRequest() {
  SimulationRequest request;
  if (const char* replay = std::getenv(recording::kReplayVariable); replay && *replay) request.replay = replay;
  const char* name = std::getenv(sim::kSimulateVariable);
  if (name && *name) {
    request.scenario = name;
    request.known = sim::find_scenario(request.scenario).has_value();
  }
  // With neither variable set, the scale and the rest are not read.
  if (request.scenario.empty() && request.replay.empty()) return request;
  if (const char* scale = std::getenv(kSimulateScaleVariable); scale && *scale) {
    if (std::optional<double> value = ParseScale(scale)) request.scale = *value;
    else request.scale_rejected = true;
  }
  // Without a scenario (a replay alone) reading stops here, because latency and attachment belong
  // only to a scenario.
  if (request.scenario.empty()) return request;
  if (const char* latency = std::getenv(kSimulateLatencyVariable); latency && *latency) {
    request.latency_ms = ParseLatency(latency);
    request.latency_rejected = !request.latency_ms;
  }
  if (const char* attach = std::getenv(kSimulateAttachVariable); attach && *attach) {
    const std::string how = attach;
    request.cable = how == "cable";
    // "receiver" leaves cable false; any other word is flagged and also leaves the keyboard behind
    // the receiver.
    request.attach_rejected = !request.cable && how != "receiver";
  }
  return request;
}

DialogTiming TimingFor(const SimulationRequest& request) {
  return Scaled(request) ? DialogTiming{}.scaled(request.scale) : DialogTiming{};
}

HostSoftwareConfig HostConfigFor(const SimulationRequest& request) {
  HostSoftwareConfig config;
  if (Scaled(request)) {
    config.shutdown_grace = std::chrono::milliseconds(ScaleMs(static_cast<int>(config.shutdown_grace.count()), request.scale));
    config.terminate_wait = std::chrono::milliseconds(ScaleMs(static_cast<int>(config.terminate_wait.count()), request.scale));
  }
  return config;
}

std::optional<sim::Scenario> ScenarioFor(const SimulationRequest& request) {
  if (!request.known) return std::nullopt;
  // known was set from this same lookup when the request was read.
  sim::Scenario scenario = *sim::find_scenario(request.scenario);
  // The keyboard reaches the tool through its receiver, as it does on a desk, unless asked otherwise.
  if (request.cable) scenario.receiver.reset();
  else if (!scenario.receiver) scenario.receiver = sim::ReceiverSetup{};
  if (Scaled(request)) scenario = scenario.scaled(request.scale);
  // Applied after the scaling, so the latency stays the milliseconds asked for.
  if (request.latency_ms) {
    scenario.timing.host_to_device_ms = *request.latency_ms;
    scenario.timing.device_to_host_ms = *request.latency_ms;
  }
  return scenario;
}

void ScaleDeviceDelays(double factor) {
  // Each field starts from a fresh default, so calling this twice sets the factor instead of
  // compounding it, and fields not named here keep their defaults.
  const dovod::DeviceTuning defaults;
  dovod::DeviceTuning tuning;
  tuning.ping_jitter_ms = ScaleMs(defaults.ping_jitter_ms, factor);
  tuning.ping_backoff_base_ms = ScaleMs(defaults.ping_backoff_base_ms, factor);
  tuning.reconnect_window_ms = ScaleMs(defaults.reconnect_window_ms, factor);
  tuning.fw_check_delay_ms = ScaleMs(defaults.fw_check_delay_ms, factor);
  tuning.deactivation_delay_ms = ScaleMs(defaults.deactivation_delay_ms, factor);
  tuning.cache_write_delay_ms = ScaleMs(defaults.cache_write_delay_ms, factor);
  dovod::set_device_tuning(tuning);
}

std::shared_ptr<sim::SimHardwareBus> StartSimulation(const SimulationRequest& request) {
  if (request.scenario.empty()) return nullptr;
  // A replay takes precedence over a scenario. StartReplay logs a rejected scale itself, since
  // this function returns before the logs below.
  if (!request.replay.empty()) {
    LogMessage(L"DOVOD_SIMULATE ignored: DOVOD_REPLAY plays a recording\n");
    return nullptr;
  }
  const std::wstring name = WideFromUtf8(request.scenario);
  if (!request.known) {
    LogMessage(L"DOVOD_SIMULATE names no scenario: %s\n", name.c_str());
    return nullptr;
  }
  if (request.scale_rejected) LogMessage(L"DOVOD_SIMULATE_SCALE ignored: not a number above 0 and at most 100\n");
  if (request.latency_rejected) LogMessage(L"DOVOD_SIMULATE_LATENCY ignored: not a whole number from 0 to 1000\n");
  if (request.attach_rejected) LogMessage(L"DOVOD_SIMULATE_ATTACH ignored: neither cable nor receiver\n");
  const sim::Scenario scenario = *ScenarioFor(request);
  if (Scaled(request)) ScaleDeviceDelays(request.scale);
  LogMessage(L"Simulated keyboard: scenario %s %s, delays x%g, %d ms per report each way\n", name.c_str(),
             scenario.receiver ? L"behind a receiver" : L"on a cable", request.scale,
             scenario.timing.host_to_device_ms);
  return sim::install_simulated_bus(scenario);
}

std::unique_ptr<recording::ReplaySession> StartReplay(const SimulationRequest& request, std::string* error) {
  if (request.replay.empty()) return nullptr;
  if (request.scale_rejected) LogMessage(L"DOVOD_SIMULATE_SCALE ignored: not a number above 0 and at most 100\n");
  auto session = recording::ReplaySession::Start(request.replay, request.scale, error);
  const std::wstring file = WideFromUtf8(request.replay);
  if (!session) {
    // Without an error string, the logged reason is empty.
    LogMessage(L"DOVOD_REPLAY %s cannot be played: %s\n", file.c_str(), WideFromUtf8(error ? *error : "").c_str());
    return nullptr;
  }
  if (Scaled(request)) ScaleDeviceDelays(request.scale);
  LogMessage(L"Replaying %s, pauses and delays x%g\n", file.c_str(), request.scale);
  return session;
}

void LogSimulationEnd(const std::shared_ptr<sim::SimHardwareBus>& bus) {
  if (!bus) return;
  const std::shared_ptr<sim::SimKeyboard>& keyboard = bus->keyboard();
  if (keyboard->in_bootloader()) {
    LogMessage(L"Simulated keyboard runs its bootloader\n");
    return;
  }
  // The versions are BCD, so their hexadecimal digits are the decimal ones.
  const sim::FirmwareVersion v = keyboard->application_version();
  // A bcd_version of 0x0215 with bcd_build 0x07 logs 2.15.7.
  LogMessage(L"Simulated keyboard runs %x.%x.%x\n", static_cast<unsigned>(v.bcd_version >> 8),
             static_cast<unsigned>(v.bcd_version & 0xFF), static_cast<unsigned>(v.bcd_build));
}

}  // namespace vorn
