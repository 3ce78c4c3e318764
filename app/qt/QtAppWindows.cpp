#include "app/qt/QtAppWindows.h"

#include "app/AppOptions.h"
#include "app/CVornDFUDlg.h"
#include "app/HandlerGate.h"
#include "app/qt/Autopilot.h"
#include "app/qt/QtDialogWindow.h"
#include "app/simulation/DialogDevices.h"

namespace vorn::qt {

// Qt has no common controls to register, and the application object exists already.
void QtAppWindows::Initialise() {}

int QtAppWindows::RunDialog() {
  const SimulationRequest simulation = ReadSimulationRequest();
  QtDialogWindow window;
  Autopilot autopilot(window, AutopilotSettingsFromEnvironment());
  // The dialog opens the application log, so the simulator, a replay or a recording is installed
  // after it, where its lines reach the file, and before the dialog's initialisation first reaches
  // the device library.
  HandlerGate gate(window);
  CVornDFUDlg dialog(gate, Options(), TimingFor(simulation), HostSoftware(HostConfigFor(simulation)));
  gate.SetDialog(dialog);
  DialogDevices devices(simulation, Options().record_file);
  return window.RunModal(gate);
}

}  // namespace vorn::qt
