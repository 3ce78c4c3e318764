#pragma once
// Stands between the update dialog and its window so that the window can keep painting while the
// device library waits inside one of the dialog's handlers. The library runs the window's
// PumpWhileWaiting between slices of such a wait; whatever the window hands the dialog meanwhile
// (timer expiries, posted messages, clicks, close requests) is held and handed on after the handler
// returns, in the order it came, so the dialog still sees one input at a time. A timer started again
// or killed since its held expiry loses it, as a stopped window timer fires no more.
//
// Threads: the dialog's thread, which must be the one that makes the gate, except SetTimer, which
// any thread may call, as the window allows.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "app/IDialogInputs.h"
#include "app/IDialogWindow.h"
#include "dovod/WaitPump.h"

namespace vorn {

// Posted by the gate to itself to hand on what it held; never reaches the dialog.
inline constexpr std::uint32_t kHandOnHeldMessage = 0x0402;

class HandlerGate : public IDialogWindow, public IDialogInputs {
 public:
  explicit HandlerGate(IDialogWindow& window, std::chrono::milliseconds slice = std::chrono::milliseconds(20));

  // The dialog the window's inputs go to; before the window runs.
  void SetDialog(IDialogInputs& dialog) { dialog_ = &dialog; }

  void SetText(int control, const std::wstring& text) override { window_.SetText(control, text); }
  void Show(int control, bool visible) override { window_.Show(control, visible); }
  void SetProgressRange(std::uint32_t low, std::uint32_t high) override { window_.SetProgressRange(low, high); }
  void SetProgressStep(std::uint32_t step) override { window_.SetProgressStep(step); }
  std::uint32_t ProgressPosition() const override { return window_.ProgressPosition(); }
  void SetProgressPosition(std::uint32_t position) override { window_.SetProgressPosition(position); }
  void AddListLine(const std::wstring& line) override { window_.AddListLine(line); }
  void SetListHorizontalExtent(int pixels) override { window_.SetListHorizontalExtent(pixels); }
  void SetWindowIcons() override { window_.SetWindowIcons(); }
  void SetProductPicture() override { window_.SetProductPicture(); }
  void MakeStatusTextBold() override { window_.MakeStatusTextBold(); }
  void SetTimer(std::uint32_t id, std::uint32_t period_ms) override;
  void KillTimer(std::uint32_t id) override;
  void PostMessage(std::uint32_t message, std::uintptr_t wparam) override { window_.PostMessage(message, wparam); }
  void PostQuit(int exit_code) override { window_.PostQuit(exit_code); }
  void EndDialog(int result) override { window_.EndDialog(result); }
  void PumpWhileWaiting() override;

  bool OnInitDialog() override;
  void OnTimer(std::uint32_t id) override;
  std::intptr_t OnMessage(std::uint32_t message, std::uintptr_t wparam) override;
  void OnStartClicked() override;
  void OnCloseClicked() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  using Input = std::function<void()>;
  struct Held {
    Input input;
    bool expiry = false;  // a timer's, with the timer's start count when it expired
    std::uint32_t timer = 0;
    std::uint64_t starts = 0;
  };

  // Hands `input` to the dialog now, or holds it while a handler runs or older inputs wait.
  void Deliver(Input input);
  void Hold(Held held);
  void Run(const Input& input);
  void HandOnHeld();
  std::uint64_t TimerStarts(std::uint32_t id) const;

  IDialogWindow& window_;
  IDialogInputs* dialog_ = nullptr;
  int depth_ = 0;
  std::deque<Held> held_;
  bool hand_on_posted_ = false;
  mutable std::mutex timers_mutex_;
  std::map<std::uint32_t, std::uint64_t> timer_starts_;
  dovod::WaitPump pump_;
};

}  // namespace vorn
