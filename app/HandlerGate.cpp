/*
 * Queues the window's inputs for the dialog while one of its handlers runs or older inputs still
 * wait, and replays them in arrival order through a message it posts to itself. depth_ counts
 * nested handler runs. When the outermost run returns with inputs held, Run posts
 * kHandOnHeldMessage once, and HandOnHeld replays them. Every SetTimer and KillTimer bumps a
 * per-timer count, so a held expiry whose count has since changed is dropped.
 */
#include "app/HandlerGate.h"

#include <algorithm>

namespace vorn {

HandlerGate::HandlerGate(IDialogWindow& window, std::chrono::milliseconds slice)
    : window_(window), pump_([this] { PumpWhileWaiting(); }, slice) {}

void HandlerGate::SetTimer(std::uint32_t id, std::uint32_t period_ms) {
  {
    std::lock_guard<std::mutex> lock(timers_mutex_);
    // A restart counts as a change too, so an expiry held before it belongs to the old period and
    // is dropped.
    ++timer_starts_[id];
  }
  window_.SetTimer(id, period_ms);
}

void HandlerGate::KillTimer(std::uint32_t id) {
  {
    std::lock_guard<std::mutex> lock(timers_mutex_);
    ++timer_starts_[id];
  }
  window_.KillTimer(id);
}

std::uint64_t HandlerGate::TimerStarts(std::uint32_t id) const {
  std::lock_guard<std::mutex> lock(timers_mutex_);
  auto it = timer_starts_.find(id);
  return it == timer_starts_.end() ? 0 : it->second;
}

// Outside a handler the window's own loop runs, and pumping here would hand inputs on from inside it.
void HandlerGate::PumpWhileWaiting() {
  if (depth_ > 0) window_.PumpWhileWaiting();
}

bool HandlerGate::OnInitDialog() {
  bool result = false;
  Run([&] { result = dialog_ && dialog_->OnInitDialog(); });
  return result;
}

void HandlerGate::OnTimer(std::uint32_t id) {
  Input input = [this, id] {
    if (dialog_) dialog_->OnTimer(id);
  };
  // An input goes to the dialog at once only when nothing runs and nothing older waits, so a timer
  // never overtakes held inputs.
  if (depth_ == 0 && held_.empty()) {
    Run(input);
    return;
  }
  // A timer that keeps firing while a handler waits is held once.
  const std::uint64_t starts = TimerStarts(id);
  // A timer firing through several pump slices with no restart in between matches on id and count,
  // so it is held only once.
  const bool already = std::any_of(held_.begin(), held_.end(),
                                   [&](const Held& h) { return h.expiry && h.timer == id && h.starts == starts; });
  if (!already) Hold(Held{std::move(input), true, id, starts});
}

std::intptr_t HandlerGate::OnMessage(std::uint32_t message, std::uintptr_t wparam) {
  if (message == kHandOnHeldMessage) {
    // The flag is cleared first, so a hold during the replay can post again; if a handler is
    // running, Run posts anew when it returns.
    hand_on_posted_ = false;
    if (depth_ == 0) HandOnHeld();
    return 0;
  }
  if (depth_ == 0 && held_.empty()) {
    std::intptr_t result = 0;
    Run([&] { result = dialog_ ? dialog_->OnMessage(message, wparam) : 0; });
    return result;
  }
  Hold(Held{[this, message, wparam] {
    if (dialog_) dialog_->OnMessage(message, wparam);
  }});
  return 0;
}

void HandlerGate::OnStartClicked() {
  Deliver([this] {
    if (dialog_) dialog_->OnStartClicked();
  });
}

void HandlerGate::OnCloseClicked() {
  Deliver([this] {
    if (dialog_) dialog_->OnCloseClicked();
  });
}

void HandlerGate::OnOK() {
  Deliver([this] {
    if (dialog_) dialog_->OnOK();
  });
}

void HandlerGate::OnCancel() {
  Deliver([this] {
    if (dialog_) dialog_->OnCancel();
  });
}

void HandlerGate::Deliver(Input input) {
  if (depth_ == 0 && held_.empty()) {
    Run(input);
  } else {
    Hold(Held{std::move(input)});
  }
}

void HandlerGate::Hold(Held held) {
  held_.push_back(std::move(held));
  if (depth_ == 0 && !hand_on_posted_) {
    hand_on_posted_ = true;
    window_.PostMessage(kHandOnHeldMessage, 0);
  }
}

void HandlerGate::Run(const Input& input) {
  if (depth_ == 0) pump_.Handled();
  ++depth_;
  input();
  // Only the outermost return posts, and at most one hand-on message is outstanding at a time.
  if (--depth_ == 0 && !held_.empty() && !hand_on_posted_) {
    hand_on_posted_ = true;
    window_.PostMessage(kHandOnHeldMessage, 0);
  }
}

// Hands on what was held when the message came; what a handler's wait held meanwhile follows with
// the next message, so the window's own loop runs in between.
void HandlerGate::HandOnHeld() {
  // The count stops the loop at what was held when the message came. With three held and one
  // replay holding a fourth, three run here and Run posts again for the fourth.
  for (std::size_t count = held_.size(); count > 0 && !held_.empty() && depth_ == 0; --count) {
    Held held = std::move(held_.front());
    held_.pop_front();
    if (held.expiry && TimerStarts(held.timer) != held.starts) continue;
    Run(held.input);
  }
}

}  // namespace vorn
