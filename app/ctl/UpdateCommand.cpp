/*
 * Runs an update the way a script needs it. With DEVICE, the devices are first surveyed and the
 * named one must exist and be a keyboard. The dialog is then built on a TerminalWindow behind the
 * HandlerGate and initialised, and is cancelled at once if it found no keyboard or took another
 * one. Otherwise the window drives it to its end state, which gives the exit code and either an
 * outcome line or a JSON document of every state passed.
 */
#include "app/ctl/UpdateCommand.h"

#include "app/AppOptions.h"
#include "app/CVornDFUDlg.h"
#include "app/HandlerGate.h"
#include "app/ctl/DeviceJson.h"
#include "app/ctl/DeviceSurvey.h"
#include "app/ctl/ProgressView.h"
#include "app/ctl/TerminalWindow.h"
#include "dovod/MakerValues.h"
#include "dovod/PrintableText.h"

namespace vorn::ctl {
namespace {

// Only kUpdateSucceeded and kNoUpdateNeeded are not failures; any other end state, unknown ones
// included, gives kFailed.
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
  // DEVICE is checked before the dialog starts: a keyboard in its bootloader would have its transfer
  // under way by the end of the dialog's initialisation. No device is asked anything before the
  // dialog has stopped the host software.
  std::shared_ptr<dovod::IDevice> named;
  if (!request.device.empty()) {
    std::vector<DeviceSummary> devices;
    std::string error;
    if (!SurveyDevices(devices, error, false)) return ErrorResult("update", ExitCode::kFailed, error, request.json);
    const DeviceSummary* found = FindDevice(devices, request.device);
    if (!found) {
      return ErrorResult("update", ExitCode::kNoDevice, "no device " + dovod::printable_text(request.device),
                         request.json);
    }
    // A device that is found but has another product id is refused with kNoDevice, the same status
    // as an absent one.
    if (found->product_id != dovod::maker::kKeyboardPid) {
      return ErrorResult("update", ExitCode::kNoDevice,
                         "device " + std::to_string(found->index) + " is not a keyboard", request.json);
    }
    named = found->device;
  }

  AppOptions options;
  options.force = request.force;
  // In JSON mode the window gets no writer, so states and progress stay off standard output and
  // only the document is printed.
  TerminalWindow window(ProgressView(request.terminal), request.json ? nullptr : write);
  HandlerGate gate(window);
  CVornDFUDlg dialog(gate, options, TimingFor(simulation), HostSoftware(HostConfigFor(simulation)));
  gate.SetDialog(dialog);
  gate.OnInitDialog();

  // The dialog would wait for a keyboard to come; a script is told there is none.
  std::string no_device;
  // Still waiting for a device after initialisation, with none taken, means no keyboard was there.
  if (!dialog.device() && dialog.state() == kWaitingForDevice) {
    no_device = "no keyboard to update";
  } else if (named && named != dialog.device()) {
    no_device = "device " + dovod::printable_text(request.device) + " is not the keyboard that the update takes";
  }
  if (!no_device.empty()) {
    // The gate cancels the dialog so that it ends before the error is returned.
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
    // A dialog that ended without a device gives an empty name.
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
