/*
 * Tests HandlerGate, which stands between a window and a dialog and holds inputs that arrive while
 * a dialog handler is running. Held inputs are replayed later, in arrival order, through messages
 * posted to the window, which the fixture's pump() feeds back into the gate. RecordingDialog logs
 * each input it receives and can run one nested action inside a handler, as a wait's message pump
 * would. CountingWindow counts pump requests, so the tests can check when the gate pumps the
 * window.
 */
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/HandlerGate.h"
#include "app/simulation/ScriptedWindow.h"

namespace vorn {
namespace {

// Records what reaches it; `during` runs inside the next handler, as a wait's pump would deliver.
class RecordingDialog : public IDialogInputs {
 public:
  std::vector<std::string> seen;
  // Taken with std::exchange before it runs, so it fires at most once and a nested handler reached
  // from inside it cannot run it again.
  std::function<void()> during;

  bool OnInitDialog() override {
    note("init");
    return true;
  }
  void OnTimer(std::uint32_t id) override { note("timer " + std::to_string(id)); }
  std::intptr_t OnMessage(std::uint32_t message, std::uintptr_t wparam) override {
    note("message " + std::to_string(message) + " " + std::to_string(wparam));
    // Answers 7, so a test can tell a message that went straight through from a held one, which
    // the gate answers with 0.
    return 7;
  }
  void OnStartClicked() override { note("start"); }
  void OnCloseClicked() override { note("close"); }
  void OnOK() override { note("ok"); }
  void OnCancel() override { note("cancel"); }

 private:
  void note(std::string what) {
    seen.push_back(std::move(what));
    if (during) std::exchange(during, nullptr)();
  }
};

class CountingWindow : public ScriptedWindow {
 public:
  int pumps = 0;
  void PumpWhileWaiting() override { ++pumps; }
};

class HandlerGateTest : public ::testing::Test {
 protected:
  // The dialog is attached before any input, since every test sends inputs to the gate.
  HandlerGateTest() { gate.SetDialog(dialog); }

  // The window's own loop: posted messages to the gate, oldest first.
  void pump() {
    while (auto message = window.take_message()) gate.OnMessage(message->message, message->wparam);
  }

  CountingWindow window;
  RecordingDialog dialog;
  // Declared after window and dialog, so both are already constructed when the gate takes the
  // window.
  HandlerGate gate{window};
};

TEST_F(HandlerGateTest, InputsDuringAHandlerReachTheDialogAfterItInTheOrderTheyCame) {
  // Both timers are started, so their expiries count as live; a stopped or restarted timer's held
  // expiry is dropped, as the next test shows.
  gate.SetTimer(1, 10);
  gate.SetTimer(2, 10);
  dialog.during = [&] {
    gate.OnTimer(2);
    gate.OnStartClicked();
    // A held message cannot have its answer yet, so the gate answers 0 for it.
    EXPECT_EQ(gate.OnMessage(kSwitchStateMessage, 5), 0);
    gate.OnCancel();
  };
  gate.OnTimer(1);
  // Only the outer handler's own input has been seen; everything sent from inside it is held.
  EXPECT_EQ(dialog.seen, (std::vector<std::string>{"timer 1"}));
  // Input that comes before the held ones are handed on queues behind them.
  gate.OnCloseClicked();
  // The close click came after the handler ended, but it still waits behind the held inputs
  // instead of overtaking them.
  EXPECT_EQ(dialog.seen.size(), 1u);
  pump();
  EXPECT_EQ(dialog.seen, (std::vector<std::string>{"timer 1", "timer 2", "start", "message 1025 5", "cancel", "close"}));
  EXPECT_EQ(gate.OnMessage(kSwitchStateMessage, 6), 7) << "nothing held: straight through, with its answer";
}

TEST_F(HandlerGateTest, AHeldTimerExpiryIsHeldOnceAndLostWhenTheTimerStartsAgainOrStops) {
  struct Case {
    const char* name;
    std::function<void(HandlerGate&)> then;
    std::size_t expiries;
  };
  const Case cases[] = {
      {"left running", [](HandlerGate&) {}, 1},
      {"killed", [](HandlerGate& g) { g.KillTimer(3); }, 0},
      {"started again", [](HandlerGate& g) { g.SetTimer(3, 10); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialog.seen.clear();
    gate.SetTimer(3, 10);
    dialog.during = [&] {
      // Three expiries of one timer while it is held collapse into a single replayed expiry at
      // most.
      for (int i = 0; i < 3; ++i) gate.OnTimer(3);
      c.then(gate);
    };
    gate.OnStartClicked();
    pump();
    EXPECT_EQ(static_cast<std::size_t>(std::count(dialog.seen.begin(), dialog.seen.end(), "timer 3")), c.expiries);
  }
}

TEST_F(HandlerGateTest, TheWindowIsPumpedOnlyFromInsideAHandler) {
  // Outside any handler the window's own loop is already running, so the gate does not pump.
  gate.PumpWhileWaiting();
  EXPECT_EQ(window.pumps, 0) << "the window's own loop is running";
  // Inside a handler, the nested wait is passed on to the window exactly once.
  dialog.during = [&] { gate.PumpWhileWaiting(); };
  EXPECT_TRUE(gate.OnInitDialog());
  EXPECT_EQ(window.pumps, 1);
}

}  // namespace
}  // namespace vorn
