/*
 * Checks the text ProgressView returns for each progress report and state change. On a terminal it
 * gives one 30-cell bar that is redrawn after a carriage return; otherwise it gives one line each
 * time a new tenth is reached. Each call returns only the text to print, and that text is empty
 * when nothing visible changes, so the tests compare the returns directly or join them.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/CVornDFUDlg.h"
#include "app/ctl/ProgressView.h"

namespace vorn::ctl {
namespace {

TEST(CtlProgressView, OnATerminalRedrawsOneBarInPlace) {
  ProgressView view(true);
  EXPECT_EQ(view.Progress(0, 0, 200), "\r[..............................]   0%");
  EXPECT_EQ(view.Progress(1, 0, 200), "") << "the same percentage is not drawn again";
  // 100 of the range 0..200 is 50%, which fills 15 of the 30 cells.
  EXPECT_EQ(view.Progress(100, 0, 200), "\r[###############...............]  50%");
  EXPECT_EQ(view.Progress(200, 0, 200), "\r[##############################] 100%");
  // A state ends the bar's line before its own.
  EXPECT_EQ(view.State(kWaitingForFirmwareChange), "\nstate: waiting-for-restart\n");
  // The state has already ended the bar's line, so finishing adds nothing.
  EXPECT_EQ(view.Finish(), "");
}

TEST(CtlProgressView, IntoAPipeWritesALineAtEachTenth) {
  ProgressView view(false);
  std::string out;
  // Positions 0, 7, ..., 994 cross each tenth once. 994 is only 99%, so 100% comes from the call
  // after the loop.
  for (std::uint32_t position = 0; position <= 1000; position += 7) out += view.Progress(position, 0, 1000);
  out += view.Progress(1000, 0, 1000);
  EXPECT_EQ(out, "progress: 0%\nprogress: 10%\nprogress: 20%\nprogress: 30%\nprogress: 40%\nprogress: 50%\n"
                 "progress: 60%\nprogress: 70%\nprogress: 80%\nprogress: 90%\nprogress: 100%\n");
  EXPECT_EQ(out.find('\r'), std::string::npos);
  // After a state's line the progress is shown again where it stands.
  EXPECT_EQ(view.State(kSendingSecondImage), "state: sending-second-image\n");
  // 550 of 1000 is 55%, shown as the tenth it has reached: 50%.
  EXPECT_EQ(view.Progress(550, 0, 1000), "progress: 50%\n");
  EXPECT_EQ(view.Finish(), "");
}

TEST(CtlProgressView, KeepsOutOfRangePositionsAndEmptyRangesSafe) {
  ProgressView view(false);
  // An empty range (first equals last) and a reversed range print nothing. A position below the
  // range clamps to 0% and one far above it clamps to 100%.
  EXPECT_EQ(view.Progress(5, 10, 10), "");
  EXPECT_EQ(view.Progress(5, 10, 5), "");
  EXPECT_EQ(view.Progress(3, 10, 20), "progress: 0%\n");
  EXPECT_EQ(view.Progress(4000000000u, 10, 20), "progress: 100%\n");
}

TEST(CtlProgressView, NamesEveryControllerState) {
  const std::int32_t states[] = {kWaitingForDevice,   kWaitingForConnection, kUpdateAvailable,  kEnteringDfu,
                                 kStartingTransfer,   kSendingFirstImage,    kSendingSecondImage,
                                 kWaitingForFirmwareChange, kUpdateSucceeded, kNoUpdateNeeded, kUpdateFailed};
  std::set<std::string> names;
  for (std::int32_t state : states) names.insert(StateName(state));
  EXPECT_EQ(names.size(), std::size(states));
  // A value without a name is printed as state- followed by its number.
  EXPECT_EQ(StateName(2), "state-2");
}

}  // namespace
}  // namespace vorn::ctl
