// How a connected keyboard is read: which firmware runs, and whether its version asks for the update.

#include "ControllerFixture.h"
#include "FakeKeyboard.h"

namespace vorn::testing {
namespace {

// Each test takes its dialog from with_keyboard and then drives onConnect with the shared
// keyboard, changing the fields of info, control or options_ between calls to pick the case.
class VersionDecision : public ControllerTest {
 protected:
  // A dialog holding a keyboard that runs application firmware, put back to state 1 so a reading
  // that decides nothing leaves a state no decision gives.
  CVornDFUDlg& with_keyboard() {
    CVornDFUDlg& dlg = open_dialog_with_small_images();
    dlg.onDeviceArrival(keyboard);
    // A connected keyboard's arrival may already move the state, so the reset has to come after
    // onDeviceArrival for the state to reflect only the onConnect under test.
    dlg.OnMessage(kSwitchStateMessage, kWaitingForConnection);
    return dlg;
  }

  // Shared by the fixture and the dialog; tests reset its info or control pointers to make the
  // keyboard lack a feature.
  std::shared_ptr<FakeKeyboard> keyboard = std::make_shared<FakeKeyboard>();
};

TEST_F(VersionDecision, VersionTextsAgainstThePackageVersion) {
  struct Case {
    const char* version;
    bool force;
    int state;
    const wchar_t* read;  // the logged reading; null when the text is not read
  };
  // Read row by row, the table expects only minor and build to count, against 1 and 17: 5.1.17 and
  // 9.1.17 need nothing, while 5.1.16 and 4.0.0 need an update. A four-character build starting
  // with 99 loses those digits (9917 reads as 17). Larger numbers wrap to 16 bits (99170 - 65536 =
  // 33634, 65537 gives minor 1). A text without two dots is not read at all, and force makes every
  // read version kUpdateAvailable.
  const Case cases[] = {
      {"5.1.17", false, kNoUpdateNeeded, L"minor=1, build=17"},
      {"5.1.16", false, kUpdateAvailable, L"minor=1, build=16"},
      {"5.0.99", false, kUpdateAvailable, L"minor=0, build=99"},
      {"4.0.0", false, kUpdateAvailable, L"minor=0, build=0"},
      {"5.2.0", false, kNoUpdateNeeded, L"minor=2, build=0"},
      {"5.1.9917", false, kNoUpdateNeeded, L"minor=1, build=17"},
      {"5.1.0017", false, kNoUpdateNeeded, L"minor=1, build=17"},
      {"5.1.9916", false, kUpdateAvailable, L"minor=1, build=16"},
      {"5.1.99170", false, kNoUpdateNeeded, L"minor=1, build=33634"},  // five characters: no "99" rule
      {"9.1.17 beta", false, kNoUpdateNeeded, L"minor=1, build=17"},   // trailing text after the digits
      {"5..17", false, kUpdateAvailable, L"minor=0, build=17"},
      {"5.65537.0", false, kUpdateAvailable, L"minor=1, build=0"},     // kept to 16 bits
      {"5.1", false, kWaitingForConnection, nullptr},
      {"", false, kWaitingForConnection, nullptr},
      {"5.1.17", true, kUpdateAvailable, L"minor=1, build=17"},
      {"5.2.0", true, kUpdateAvailable, L"minor=2, build=0"},
      {"5.1", true, kWaitingForConnection, nullptr},
  };
  CVornDFUDlg& dlg = with_keyboard();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + (c.force ? " forced" : ""));
    // Each case starts from the waiting state, so a case whose text is not read shows
    // kWaitingForConnection instead of the previous case's outcome.
    dlg.OnMessage(kSwitchStateMessage, kWaitingForConnection);
    options_.force = c.force;
    keyboard->info->version = c.version;
    // The log grows across the whole loop, so only lines after this index belong to the current
    // case.
    const std::size_t before = messages().size();
    dlg.onConnect(keyboard, false);
    EXPECT_EQ(dlg.state(), c.state);
    std::vector<std::wstring> readings;
    const std::vector<std::wstring> lines = messages();
    for (std::size_t i = before; i < lines.size(); ++i) {
      // rfind from position 0 can only match at the very start, so this is a starts-with test.
      if (lines[i].rfind(L"f0003=>GetFwFormattedVersion: ", 0) == 0) readings.push_back(lines[i]);
    }
    if (c.read) {
      // Exactly one reading per connect is expected, ending in its newline.
      EXPECT_EQ(readings, std::vector<std::wstring>{L"f0003=>GetFwFormattedVersion: " + std::wstring(c.read) + L"\n"});
    } else {
      EXPECT_TRUE(readings.empty());
    }
  }
}

TEST_F(VersionDecision, TheRunningEntityDecidesWhichFirmwareIsTalkingToUs) {
  struct Case {
    const char* name;
    std::vector<FakeEntity> entities;
    bool count_readable;
    int state;
    const wchar_t* logged;
  };
  // Each FakeEntity is a prefix, a running value and, optionally, whether it can be read. The
  // first readable entity whose value is exactly 1 decides: QRX leads to the version check
  // (kUpdateAvailable with the default version), and BOT leads to the transfer at
  // kSendingFirstImage. Any other prefix, no running entity or an unreadable count leaves the
  // state waiting.
  const Case cases[] = {
      {"application", {{"BOT", 0}, {"QRX", 1}}, true, kUpdateAvailable, nullptr},
      {"bootloader", {{"QRX", 0}, {"BOT", 1}}, true, kSendingFirstImage, nullptr},
      {"an unreadable entity is skipped", {{"BOT", 1, false}, {"QRX", 1}}, true, kUpdateAvailable, nullptr},
      {"the first running entity counts", {{"QRX", 1}, {"BOT", 1}}, true, kUpdateAvailable, nullptr},
      {"no entity runs", {{"QRX", 0}, {"BOT", 0}}, true, kWaitingForConnection, nullptr},
      {"running needs exactly rdnf 1", {{"QRX", 3}}, true, kWaitingForConnection, nullptr},
      {"another prefix", {{"QRY", 1}}, true, kWaitingForConnection, nullptr},
      {"the whole prefix compares", {{"BOTX", 1}}, true, kWaitingForConnection, nullptr},
      {"no count", {{"QRX", 1}}, false, kWaitingForConnection,
       L"  unable to get the count of the entities from the feature 0x0003\n"},
  };
  CVornDFUDlg& dlg = with_keyboard();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dlg.OnMessage(kSwitchStateMessage, kWaitingForConnection);
    keyboard->info->entities = c.entities;
    keyboard->info->count_readable = c.count_readable;
    // Passing true here is what makes the log line checked after the loop show
    // settings_retained(true).
    dlg.onConnect(keyboard, true);
    EXPECT_EQ(dlg.state(), c.state);
    if (c.logged) {
      EXPECT_TRUE(logged(c.logged));
    }
  }
  EXPECT_TRUE(logged(L"Device 0xb3f1 is connected. [settings_retained(true)]\n"));
}

TEST_F(VersionDecision, MissingFeaturesAndUnreadableVersionsChangeNothing) {
  CVornDFUDlg& dlg = with_keyboard();

  // Each step below takes one more piece away from the keyboard and keeps what the earlier steps
  // removed. Each failure is logged, and none of them moves the state.
  keyboard->info->version_readable = false;
  dlg.onConnect(keyboard, false);
  EXPECT_TRUE(logged(L"  GetFwFormattedVersion failed\n"));
  EXPECT_EQ(dlg.state(), kWaitingForConnection);

  // Resetting the shared pointer leaves the keyboard without feature 0x00c2, while
  // version_readable is still false from the step before.
  keyboard->control.reset();
  dlg.onConnect(keyboard, false);
  EXPECT_TRUE(logged(L"  unable to get feature 0x00c2\n"));
  EXPECT_EQ(dlg.state(), kWaitingForConnection);

  // With info gone as well, the missing feature logged is 0x0003.
  keyboard->info.reset();
  dlg.onConnect(keyboard, false);
  EXPECT_TRUE(logged(L"  unable to get feature 0x0003\n"));
  EXPECT_EQ(dlg.state(), kWaitingForConnection);
}

TEST_F(VersionDecision, OnlyTheTrackedKeyboardIsReadAndTheFirstOneIsKept) {
  CVornDFUDlg& dlg = with_keyboard();
  auto other = std::make_shared<FakeKeyboard>();
  auto receiver = std::make_shared<FakeKeyboard>();
  receiver->pid_value = 0xC510;

  // A second keyboard, a receiver (pid 0xC510) and a null arrival all leave the first tracked
  // keyboard in place.
  dlg.onDeviceArrival(other);
  dlg.onDeviceArrival(receiver);
  dlg.onDeviceArrival(nullptr);
  EXPECT_EQ(dlg.device(), keyboard);
  EXPECT_EQ(dlg.state(), kWaitingForConnection);

  // A connect from a keyboard that is not tracked is logged but not read, so the state stays
  // waiting; the logged pid is the same because both fakes share it.
  dlg.onConnect(other, false);
  EXPECT_EQ(dlg.state(), kWaitingForConnection);
  EXPECT_TRUE(logged(L"Device 0xb3f1 is connected. [settings_retained(false)]\n"));
  dlg.onConnect(keyboard, false);
  EXPECT_EQ(dlg.state(), kUpdateAvailable);
}

TEST_F(VersionDecision, AKeyboardThatArrivesUnconnectedWaitsForItsConnection) {
  CVornDFUDlg& dlg = open_dialog_with_small_images();
  keyboard->is_connected = false;
  dlg.onDeviceArrival(keyboard);
  EXPECT_TRUE(logged(L"Device 0xb3f1 is arrived.\n"));
  EXPECT_EQ(dlg.state(), kWaitingForConnection);
  // The arrival of an unconnected keyboard subscribes the dialog once to its Connect events, so a
  // later onConnect is what reads it.
  EXPECT_EQ(keyboard->Producer<dovod::IDevice::Connect>::subscriber_count(), 1u);

  keyboard->is_connected = true;
  dlg.onConnect(keyboard, false);
  EXPECT_EQ(dlg.state(), kUpdateAvailable);
  // Once an update is available, the start control is shown.
  EXPECT_TRUE(window().visible(control::kStart));
}

}  // namespace
}  // namespace vorn::testing
