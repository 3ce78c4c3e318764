#include "app/ctl/UpdateCommand.h"

#include "app/AppOptions.h"
#include "app/CVornDFUDlg.h"
#include "app/HandlerGate.h"
#include "app/ctl/DeviceJson.h"
#include "app/ctl/DeviceSurvey.h"
#include "app/ctl/ProgressView.h"
#include "app/ctl/TerminalWindow.h"
#include "dovod/PrintableText.h"

namespace vorn::ctl {
namespace {

ExitCode CodeFor(std::int32_t end) {
  switch (end) {
    case kUpdateSucceeded: return ExitCode::kOk;
    case kNoUpdateNeeded: return ExitCode::kNothingToDo;
    default: return ExitCode::kFailed;
  }
}

const char* Outcome(ExitCode code) {
  switch (code) {
    case ExitCode::kOk: return "the keyboard was updated\n";
    case ExitCode::kNothingToDo: return "the keyboard runs this firmware already; nothing to do\n";
    default: return "the update failed\n";
  }
}

}  // namespace

CommandResult RunUpdate(const UpdateRequest& request, const SimulationRequest& simulation,
                        const std::function<void(const std::string&)>& write) {
  AppOptions options;
  options.force = request.force;
  TerminalWindow window(ProgressView(request.terminal), request.json ? nullptr : write);
  HandlerGate gate(window);
  CVornDFUDlg dialog(gate, options, TimingFor(simulation), HostSoftware(HostConfigFor(simulation)));
  gate.SetDialog(dialog);
  gate.OnInitDialog();

  // The dialog would wait for a keyboard to come; a script is told there is none.
  std::string no_device;
  if (!dialog.device() && dialog.state() == kWaitingForDevice) no_device = "no keyboard to update";
  if (no_device.empty() && !request.device.empty()) {
    std::vector<DeviceSummary> devices;
    std::string error;
    SurveyDevices(devices, error);
    const DeviceSummary* named = FindDevice(devices, request.device);
    if (!named) {
      no_device = "no device " + dovod::printable_text(request.device);
    } else if (named->device != dialog.device()) {
      no_device = "device " + std::to_string(named->index) + " is not the keyboard that the update takes";
    }
  }
  if (!no_device.empty()) {
    gate.OnCancel();
    return ErrorResult("update", ExitCode::kNoDevice, no_device, request.json);
  }

  const std::int32_t end = window.Run(gate, dialog);
  const ExitCode code = CodeFor(end);
  CommandResult result;
  result.code = code;
  if (request.json) {
    JsonWriter json;
    BeginDocument(json, "update", code);
    json.Key("device");
    json.String(dialog.device() ? dialog.device()->name() : std::string());
    json.Key("force");
    json.Bool(request.force);
    json.Key("states");
    json.BeginArray();
    for (std::int32_t state : window.states()) json.String(StateName(state));
    json.EndArray();
    json.EndObject();
    result.out = json.text() + "\n";
  } else {
    result.out = Outcome(code);
  }
  return result;
}

}  // namespace vorn::ctl
