#include "app/ctl/TerminalWindow.h"

#include <chrono>

namespace vorn::ctl {
namespace {

// How long the loop sleeps when nothing is due: short against the dialog's shortest timers.
constexpr std::chrono::milliseconds kIdleWait(2);

bool Ended(std::int32_t state) {
  return state == kUpdateSucceeded || state == kNoUpdateNeeded || state == kUpdateFailed;
}

}  // namespace

TerminalWindow::TerminalWindow(ProgressView view, std::function<void(const std::string&)> write)
    : view_(view), write_(std::move(write)) {}

void TerminalWindow::ShowState(std::int32_t state) {
  states_.push_back(state);
  if (write_) write_(view_.State(state));
}

void TerminalWindow::ShowProgress() {
  if (!write_ || !visible(control::kProgress)) return;
  const std::string text = view_.Progress(ProgressPosition(), progress_low(), progress_high());
  if (!text.empty()) write_(text);
}

std::int32_t TerminalWindow::Run(HandlerGate& gate, const CVornDFUDlg& dialog) {
  ShowState(dialog.state());
  for (;;) {
    const std::int32_t state = dialog.state();
    if (state != states_.back()) ShowState(state);
    ShowProgress();
    if (Ended(state)) {
      // A failure closes at once, as a click on the caption's close box would, instead of counting
      // down: nobody reads the failure on a screen that stays.
      if (state == kUpdateFailed) {
        gate.OnCancel();
      } else {
        gate.OnOK();
      }
      if (write_) write_(view_.Finish());
      return state;
    }
    if (running(timer::kRunLoop)) {
      gate.OnTimer(timer::kRunLoop);
    } else if (std::optional<PostedMessage> posted = take_message()) {
      gate.OnMessage(posted->message, posted->wparam);
    } else if (std::optional<std::uint32_t> due = take_due_timer(std::chrono::steady_clock::now())) {
      gate.OnTimer(*due);
    } else if (state == kUpdateAvailable && visible(control::kStart)) {
      gate.OnStartClicked();
    } else {
      wait_for_work(kIdleWait);
    }
  }
}

}  // namespace vorn::ctl
