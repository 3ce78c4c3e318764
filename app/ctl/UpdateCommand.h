#pragma once
// `dovodctl update [--force] [DEVICE]`: the update of the keyboard by the same controller as the
// dialog's, in a terminal window. With DEVICE, the keyboard it names must be the one the controller
// takes (the first keyboard the library lists).

#include <functional>
#include <string>

#include "app/ctl/CommandResult.h"
#include "app/simulation/Simulation.h"

namespace vorn::ctl {

struct UpdateRequest {
  bool force = false;  // offer the update whatever version the keyboard runs
  std::string device;  // DEVICE, or empty
  bool json = false;
  bool terminal = false;  // standard output is a terminal: a progress bar rather than lines
};

// kOk when updated, kNothingToDo, kFailed, kNoDevice when no keyboard is there (or DEVICE names
// none). The dialog's delays follow `simulation`, which the caller installed. In text mode `write`
// receives the states and the progress as they pass; the result's out holds the rest.
CommandResult RunUpdate(const UpdateRequest& request, const SimulationRequest& simulation,
                        const std::function<void(const std::string&)>& write);

}  // namespace vorn::ctl
