// The simulated mouse on the wire, beside the keyboard on the receiver: its slot, the layouts of its
// answers, what it refuses, and what its link and its power do to it.

#include <gtest/gtest.h>

#include "KeyboardLink.h"
#include "sim/MouseState.h"
#include "sim/SimMouse.h"

namespace simtest {
namespace {

using sim::SimReceiver;

// The fixture uses the keyboard-and-mouse scenario with its delays scaled to one percent. SetUp
// needs a mouse on the bus and a 7-byte answer to a short receiver register write before any test
// runs. An empty reply there would mean the call timed out.
class MouseOnTheWire : public ::testing::Test {
 protected:
  MouseOnTheWire() : link(sim::find_scenario("keyboard-and-mouse")->scaled(0.01)) {}

  void SetUp() override {
    ASSERT_TRUE(link.bus().mouse());
    ASSERT_EQ(link.call({sim::kShortReportId, 0xFF, SimReceiver::kSetShort, 0x00, 0, 0x01, 0}).size(), 7u);
  }

  sim::SimMouse& mouse() { return *link.bus().mouse(); }
  int index() { return link.receiver().mouse_index(); }
  // Calls the mouse's feature `id`.
  Bytes call(int id, int function, const Bytes& parameters = {}) {
    // The request is built for the mouse's own feature index, and byte 1 is then set to the
    // mouse's receiver slot. answers() compares byte 1, so the reply must come back from that
    // slot.
    Bytes req = request(mouse().feature_index(id), function, parameters);
    req[1] = static_cast<Byte>(index());
    return link.call(req);
  }
  // Removes the next report whose byte 2 marks a connection notification, leaving other reports
  // queued.
  std::optional<Bytes> next_connection(std::chrono::milliseconds limit = kGuard) {
    return link.take([](const Bytes& r) { return r[2] == SimReceiver::kConnection; }, limit);
  }

  KeyboardLink link;
};

// After the register write, the keyboard on slot 1 is announced before the mouse on slot 2. take
// returns the first match, so this order is checked. Each listed feature is then looked up through
// the mouse's root: the long reply must come from the mouse's slot and carry the mouse's own
// nonzero index in byte 4.
TEST_F(MouseOnTheWire, ItsSlotAnnouncesItAndItsFeaturesAreFoundThroughItsRoot) {
  EXPECT_EQ(link.receiver().slot_pid(1), sim::kMouseWirelessPid);
  ASSERT_TRUE(link.write({sim::kShortReportId, 0xFF, SimReceiver::kSetShort, 0x02, 0x02, 0, 0}));
  const int type = link.receiver().row().type_code;
  EXPECT_EQ(next_connection(), SimReceiver::connection_notification(1, type, dovod::maker::kKeyboardPid, true));
  EXPECT_EQ(next_connection(), SimReceiver::connection_notification(2, type, sim::kMouseWirelessPid, true));

  for (const int id : {sim::kSpecialKeys, sim::kHiResWheel, sim::kAdjustableDpi, sim::kReportRate,
                       sim::kOnboardProfiles, sim::kBattery, sim::kConfigChange}) {
    SCOPED_TRACE(id);
    // The feature id is sent high byte first.
    const Bytes reply = call(sim::kRoot, 0, {static_cast<Byte>(id >> 8), static_cast<Byte>(id)});
    ASSERT_EQ(reply.size(), 20u);
    EXPECT_EQ(reply[1], index());
    EXPECT_EQ(reply[4], mouse().feature_index(id));
    EXPECT_GT(reply[4], 0);
  }
  // An index of 0 here is how the root says the mouse lacks the feature.
  EXPECT_EQ(call(sim::kRoot, 0, {0x00, 0xD0})[4], 0) << "no firmware transfer on the mouse";
}

// Each case compares only the first bytes of the reply payload. Whatever follows the expected
// prefix is not checked.
TEST_F(MouseOnTheWire, AnswersFollowTheFeatureLayouts) {
  struct Case {
    const char* name;
    int id;
    int function;
    Bytes parameters;
    Bytes payload;  // the reply's first bytes
  };
  const Case cases[] = {
      {"DPI list", sim::kAdjustableDpi, 1, {0}, {0, 5, 0x01, 0x90, 0x03, 0x20, 0x06, 0x40, 0x0C, 0x80, 0x19, 0x00}},
      {"DPI", sim::kAdjustableDpi, 2, {0}, {0, 0x06, 0x40}},
      {"report intervals", sim::kReportRate, 0, {}, {0x8B}},
      {"control 2", sim::kSpecialKeys, 1, {2}, {0x00, 0x52, 0x00, 0x3A, 0x03}},
      {"wheel mode set", sim::kHiResWheel, 2, {0x03}, {0x03, 8, 24}},
      {"profiles info", sim::kOnboardProfiles, 0, {}, {1, 3, 1, 3, 1, 5, 4, 0x01, 0x00}},
      {"read-only profile", sim::kOnboardProfiles, 5, {0x01, 0x01, 0x00, 0x10}, {0xB0, 0xB1, 0xB2}},
      {"battery", sim::kBattery, 0, {}, {80, 50, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes reply = call(c.id, c.function, c.parameters);
    ASSERT_FALSE(is_error_reply(reply));
    const Bytes got = payload(reply);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(c.payload.size())), c.payload);
  }
}

// Every refused request must give an error reply with the expected code in byte 5. Afterwards the
// resolution, report interval and profile sectors must be unchanged, no control may be reporting,
// and the journal must be no longer than before.
TEST_F(MouseOnTheWire, RefusesWhatItCannotDoWithAnErrorReplyAndKeepsItsState) {
  struct Case {
    const char* name;
    int id;
    int function;
    Bytes parameters;
    Byte error;
  };
  const Case cases[] = {
      {"unlisted resolution", sim::kAdjustableDpi, 4, {0, 0x03, 0xE8}, sim::kErrInvalidArgument},
      {"second sensor", sim::kAdjustableDpi, 2, {1}, sim::kErrOutOfRange},
      {"3 ms interval", sim::kReportRate, 2, {3}, sim::kErrInvalidArgument},
      {"diverting the left button", sim::kSpecialKeys, 3, {0x00, 0x50, 0x01, 0, 0}, sim::kErrInvalidArgument},
      {"remapping onto no control", sim::kSpecialKeys, 3, {0x00, 0x52, 0x00, 0x12, 0x34}, sim::kErrInvalidArgument},
      {"writing the read-only profile", sim::kOnboardProfiles, 6, {0x01, 0x01, 0, 0, 0, 16}, sim::kErrInvalidArgument},
      {"writing past the sector", sim::kOnboardProfiles, 6, {0x00, 0x01, 0x00, 0xF8, 0, 16}, sim::kErrOutOfRange},
      {"data without a write", sim::kOnboardProfiles, 7, {1, 2, 3, 4}, sim::kErrInvalidArgument},
      {"reading past the sector", sim::kOnboardProfiles, 5, {0x00, 0x01, 0x00, 0xF1}, sim::kErrOutOfRange},
      {"a function it lacks", sim::kReportRate, 9, {}, sim::kErrUnknownFunction},
  };
  // Taken before any case runs, so a change left by any single refused request shows up at the
  // end.
  const sim::MouseState before = mouse().state();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes reply = call(c.id, c.function, c.parameters);
    ASSERT_TRUE(is_error_reply(reply));
    EXPECT_EQ(reply[5], c.error);
  }
  const sim::MouseState after = mouse().state();
  EXPECT_EQ(after.dpi, before.dpi);
  EXPECT_EQ(after.report_interval_ms, before.report_interval_ms);
  EXPECT_TRUE(after.reporting.empty());
  EXPECT_EQ(after.sectors, before.sectors);
  EXPECT_EQ(after.journal.size(), before.journal.size()) << "refused requests were not carried out";
}

// Sets 3200 DPI, a configuration cookie and two bytes at the start of profile sector 3 through
// functions 6, 7 and 8. It then checks that a lost link keeps these settings. After a power cycle
// the DPI and cookie return to their defaults while the sector keeps its bytes.
TEST_F(MouseOnTheWire, ALostLinkKeepsItsSettingsAndAPowerCycleForgetsThem) {
  // 0x0C80 is 3200, the value checked after reconnection.
  ASSERT_FALSE(is_error_reply(call(sim::kAdjustableDpi, 4, {0, 0x0C, 0x80})));
  ASSERT_FALSE(is_error_reply(call(sim::kConfigChange, 1, {0x12, 0x34})));
  ASSERT_FALSE(is_error_reply(call(sim::kOnboardProfiles, 6, {0x00, 0x03, 0x00, 0x00, 0x00, 0x02})));
  ASSERT_FALSE(is_error_reply(call(sim::kOnboardProfiles, 7, {0xAB, 0xCD})));
  ASSERT_FALSE(is_error_reply(call(sim::kOnboardProfiles, 8)));

  const int type = link.receiver().row().type_code;
  mouse().link_lost();
  EXPECT_EQ(next_connection(), SimReceiver::connection_notification(2, type, sim::kMouseWirelessPid, false));
  // A root request addressed to the mouse's slot while the mouse is unreachable.
  const Bytes ping = {sim::kShortReportId, static_cast<Byte>(index()), 0x00, 0x11, 0, 0, 0x5A};
  ASSERT_TRUE(link.write(ping));
  EXPECT_TRUE(link.take([&](const Bytes& r) { return r[2] == SimReceiver::kErrorAnswer && r[5] == 0x08; }))
      << "the receiver answers for a mouse out of reach";

  mouse().link_back();
  EXPECT_EQ(next_connection(), SimReceiver::connection_notification(2, type, sim::kMouseWirelessPid, true));
  const Byte status_index = static_cast<Byte>(mouse().feature_index(sim::kWirelessStatus));
  // When the link comes back, the mouse reports its wireless status, taken here by slot and by the
  // status feature's index.
  const auto status = link.take([&](const Bytes& r) { return r[1] == index() && r[2] == status_index; });
  ASSERT_TRUE(status);
  EXPECT_EQ(Bytes(status->begin() + 4, status->begin() + 7), (Bytes{1, 0, 0})) << "reconnected, configuration kept";
  EXPECT_EQ(mouse().state().dpi, 3200);

  mouse().power_cycle();
  const auto fresh = link.take([&](const Bytes& r) { return r[1] == index() && r[2] == status_index; });
  ASSERT_TRUE(fresh);
  EXPECT_EQ(Bytes(fresh->begin() + 4, fresh->begin() + 7), (Bytes{1, 1, 1})) << "configuration needed, power";
  const sim::MouseState state = mouse().state();
  EXPECT_EQ(state.dpi, sim::MouseState{}.dpi);
  EXPECT_EQ(state.cookie, 0);
  EXPECT_EQ(state.sectors.at(0x0003)[0], 0xAB) << "profile memory survives";
  EXPECT_EQ(state.sectors.at(0x0003)[1], 0xCD);
  // Only two bytes were written, so the third keeps the sector's unwritten value.
  EXPECT_EQ(state.sectors.at(0x0003)[2], 0xFF);
}

}  // namespace
}  // namespace simtest
