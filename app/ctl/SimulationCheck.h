#pragma once
// The simulated keyboard for dovodctl: DOVOD_SIMULATE and its companions (app/simulation) work as
// they do for the dialog, except that a request the tool cannot honour is bad usage instead of a
// silent fall-back to the hardware, so a script never updates a real keyboard by a typing error.

#include <string>

#include "app/simulation/Simulation.h"

namespace vorn::ctl {

// Why the request cannot be honoured; empty when it can, or when nothing is simulated.
std::string SimulationProblem(const SimulationRequest& request);

}  // namespace vorn::ctl
