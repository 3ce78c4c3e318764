#pragma once
// The update dialog's window for a terminal: it keeps the scripted window's bookkeeping (timers by
// their periods on the steady clock, the queue of posted messages) and runs the modal loop in real
// time, as a person at the dialog would: it clicks Start when an update is offered, closes the
// dialog when it has ended, and shows each state and the progress through a ProgressView. Inputs
// reach the dialog through the handler gate, as a platform window's do.
//
// Threads: the dialog's thread, except what the library may call of the window (the run-loop timer).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/CVornDFUDlg.h"
#include "app/HandlerGate.h"
#include "app/ctl/ProgressView.h"
#include "app/simulation/ScriptedWindow.h"

namespace vorn::ctl {

class TerminalWindow : public ScriptedWindow {
 public:
  // `write` receives the text for standard output; a null one shows nothing.
  TerminalWindow(ProgressView view, std::function<void(const std::string&)> write);

  // Runs the dialog until it ends in success, "no update needed" or failure, and returns that state.
  // The dialog was initialised already.
  std::int32_t Run(HandlerGate& gate, const CVornDFUDlg& dialog);

  // The states the dialog passed through, in order, the first included.
  const std::vector<std::int32_t>& states() const { return states_; }

 private:
  void ShowState(std::int32_t state);
  void ShowProgress();

  ProgressView view_;
  std::function<void(const std::string&)> write_;
  std::vector<std::int32_t> states_;
};

}  // namespace vorn::ctl
