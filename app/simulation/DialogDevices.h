#pragma once
// The devices of one run of the dialog: the simulated keyboard or a replay as the environment asks
// (see Simulation.h), and a recording of the run when the command line asks for one. What cannot be
// honoured is logged and leaves the hardware in place; the end of the run logs how the simulated
// keyboard, the replay and the recording ended.

#include <memory>
#include <string>

#include "app/recording/Sessions.h"
#include "app/simulation/Simulation.h"

namespace vorn {

class DialogDevices {
 public:
  // `record_file` is empty when nothing is recorded.
  DialogDevices(const SimulationRequest& request, const std::wstring& record_file);
  ~DialogDevices();
  DialogDevices(const DialogDevices&) = delete;
  DialogDevices& operator=(const DialogDevices&) = delete;

 private:
  std::shared_ptr<sim::SimHardwareBus> bus_;
  std::unique_ptr<recording::ReplaySession> replay_;
  std::unique_ptr<recording::RecordingSession> recording_;
};

}  // namespace vorn
