#include "app/simulation/DialogDevices.h"

#include "app/AppLog.h"
#include "app/WideText.h"

namespace vorn {

DialogDevices::DialogDevices(const SimulationRequest& request, const std::wstring& record_file) {
  bus_ = StartSimulation(request);
  std::string problem;
  replay_ = StartReplay(request, &problem);
  if (record_file.empty()) return;
  // Started last, so that it wraps whichever bus is in place.
  recording_ = recording::RecordingSession::Start(Utf8FromWide(record_file), &problem);
  if (!recording_) LogMessage(L"Not recording: %s\n", WideFromUtf8(problem).c_str());
  else LogMessage(L"Recording the devices into %s\n", record_file.c_str());
}

DialogDevices::~DialogDevices() {
  std::string problem;
  if (recording_ && !recording_->Finish(&problem)) {
    LogMessage(L"The recording is incomplete: %s\n", WideFromUtf8(problem).c_str());
  }
  if (replay_ && !(problem = replay_->Failure()).empty()) {
    LogMessage(L"The run left the recording: %s\n", WideFromUtf8(problem).c_str());
  }
  LogSimulationEnd(bus_);
}

}  // namespace vorn
