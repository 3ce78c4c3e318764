/*
 * Checks a simulation request in a fixed order and returns the first problem as a message: replay
 * and scenario together, then an unknown scenario, then each rejected companion setting.
 */
#include "app/ctl/SimulationCheck.h"

#include "dovod/PrintableText.h"
#include "sim/SimulatedBus.h"

namespace vorn::ctl {

std::string SimulationProblem(const SimulationRequest& request) {
  if (!request.replay.empty() && !request.scenario.empty()) {
    return std::string(sim::kSimulateVariable) + " and " + recording::kReplayVariable + " exclude each other";
  }
  // With a replay, only the scale setting is checked; latency and attach rejections are not
  // reported.
  if (!request.replay.empty()) return request.scale_rejected ? std::string("bad ") + kSimulateScaleVariable : "";
  if (request.scenario.empty()) return {};
  if (!request.known) return "unknown simulation scenario \"" + dovod::printable_text(request.scenario) + "\"";
  if (request.scale_rejected) return std::string("bad ") + kSimulateScaleVariable;
  if (request.latency_rejected) return std::string("bad ") + kSimulateLatencyVariable;
  if (request.attach_rejected) return std::string("bad ") + kSimulateAttachVariable;
  return {};
}

}  // namespace vorn::ctl
