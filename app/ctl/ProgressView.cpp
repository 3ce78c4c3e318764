/*
 * Turns controller states and progress positions into text. A state line first closes any bar
 * still open. Progress becomes a bar redrawn in place after a carriage return, or one line per
 * tenth reached. shown_percent_ and bar_open_ remember what was drawn last, so unchanged progress
 * yields nothing.
 */
#include "app/ctl/ProgressView.h"

#include "app/CVornDFUDlg.h"

namespace vorn::ctl {
namespace {

constexpr int kBarWidth = 30;

}  // namespace

std::string StateName(std::int32_t state) {
  switch (state) {
    case kWaitingForDevice: return "waiting-for-device";
    case kWaitingForConnection: return "waiting-for-connection";
    case kUpdateAvailable: return "update-available";
    case kEnteringDfu: return "entering-bootloader";
    case kStartingTransfer: return "starting-transfer";
    case kSendingFirstImage: return "sending-first-image";
    case kSendingSecondImage: return "sending-second-image";
    case kWaitingForFirmwareChange: return "waiting-for-restart";
    case kUpdateSucceeded: return "succeeded";
    case kNoUpdateNeeded: return "no-update-needed";
    case kUpdateFailed: return "failed";
    default: return "state-" + std::to_string(state);
  }
}

std::string ProgressView::State(std::int32_t state) {
  std::string text = Finish();
  // The progress is shown again after the state's line, where it stands now.
  shown_percent_ = -1;
  return text + "state: " + StateName(state) + "\n";
}

std::string ProgressView::Progress(std::uint32_t position, std::uint32_t low, std::uint32_t high) {
  // An empty or inverted range has no percentage and would divide by zero below.
  if (high <= low) return {};
  // Clamps the position into [low, high] in 64 bits: with low 100 and high 300, position 350 gives
  // done 200, and 150 gives 50, which is 25%.
  const std::uint64_t done = position <= low ? 0 : std::uint64_t{position > high ? high : position} - low;
  const int percent = static_cast<int>(done * 100 / (std::uint64_t{high} - low));
  if (terminal_) {
    if (percent == shown_percent_ && bar_open_) return {};
    shown_percent_ = percent;
    bar_open_ = true;
    // With 30 cells, 25% fills 25*30/100 = 7 cells by integer division, leaving 23 dots.
    const int filled = percent * kBarWidth / 100;
    return "\r[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] " +
           (percent < 10 ? "  " : percent < 100 ? " " : "") + std::to_string(percent) + "%";
  }
  // Rounds down to the tenth, so 37% gives 30. It prints only when above the last tenth shown, so
  // each tenth appears once until State resets it to -1.
  const int tenth = percent / 10 * 10;
  if (tenth <= shown_percent_) return {};
  shown_percent_ = tenth;
  return "progress: " + std::to_string(tenth) + "%\n";
}

std::string ProgressView::Finish() {
  if (!bar_open_) return {};
  bar_open_ = false;
  return "\n";
}

}  // namespace vorn::ctl
