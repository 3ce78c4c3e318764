// The replay bus answers the host as the recording says: reports after the write they followed,
// arrivals and removals in their place, recorded failures as failures, and a write that leaves the
// recording as a clear error that ends the replay.

#include <gtest/gtest.h>

#include "RecordingHost.h"
#include "app/recording/ReplayBus.h"
#include "dovod/LastError.h"

namespace vorn::recording {
namespace {

using testing::RecordingHost;

constexpr double kFast = 0.001;

const char kSession[] =
    "dovod-recording 1\n"
    "0 bus combiner=1\n"
    "1 device 1 path=sim/kbd name=Kbd key=sim/kbd pid=b3f1 bus=0 slot=0 index=0 timeout=50 transport=0 "
    "receiver=0 pieces=2 expected=2 length=20\n"
    "2 list ok 1\n"
    "3 open 1 ok\n"
    "10 write 1 10ff0010\n"
    "11 written 1 ok\n"
    "900 read 1 20 11ff0010aa\n"
    "950 read 1 20 11ff0400bb\n"
    "1000 write 1 10ff0020\n"
    "1001 written 1 failed 40 1167\n"
    "1002 write 1 10ff0030\n"
    "1003 written 1 ok\n"
    "1500 read 1 20 11ff0030cc\n"
    "2000 device 2 path=sim/other name= key=sim/other pid=1 bus=0 slot=0 index=0 timeout=50 transport=0 "
    "receiver=0 pieces=2 expected=2 length=20\n"
    "2001 plug 2\n"
    "2002 open 2 failed 70 0\n"
    "2500 unplug 1\n"
    "2600 power standby\n"
    "3000 end\n";

std::shared_ptr<ReplayBus> Play(const std::string& text) {
  RecordingError error;
  std::optional<Recording> recording = ParseRecording(text, &error);
  EXPECT_TRUE(recording) << Describe(error);
  return recording ? ReplayBus::Create(std::move(*recording), kFast) : nullptr;
}

TEST(ReplayBus, AnswersEachWriteWithTheReportsRecordedAfterIt) {
  auto bus = Play(kSession);
  ASSERT_TRUE(bus);
  RecordingHost host;
  ASSERT_TRUE(host.Listen(bus));
  EXPECT_TRUE(bus->wants_combiner());
  auto devices = bus->devices();
  ASSERT_EQ(devices.size(), 1u);
  const auto keyboard = devices[0];
  EXPECT_EQ(keyboard->path(), "sim/kbd");
  EXPECT_EQ(keyboard->pid(), 0xB3F1u);
  EXPECT_EQ(keyboard->product_name(), "Kbd");
  EXPECT_EQ(keyboard->command_timeout_ms(), 50);
  ASSERT_TRUE(host.Listen(keyboard));
  ASSERT_TRUE(keyboard->open());

  EXPECT_TRUE(keyboard->write({0x10, 0xFF, 0x00, 0x10}, true));
  // Both reports that followed the first write come, and nothing after the second write before it.
  EXPECT_EQ(host.Reads(2), (std::vector<dovod::Bytes>{{0x11, 0xFF, 0x00, 0x10, 0xAA}, {0x11, 0xFF, 0x04, 0x00, 0xBB}}));
  EXPECT_EQ(host.Reads(2).size(), 2u);

  // The second write failed in the recording, and fails here the same way.
  EXPECT_FALSE(keyboard->write({0x10, 0xFF, 0x00, 0x20}, true));
  EXPECT_EQ(dovod::last_error().code, dovod::ErrorCode::WriteFailed);
  EXPECT_EQ(dovod::last_error().system_error, 1167u);
  EXPECT_TRUE(keyboard->write({0x10, 0xFF, 0x00, 0x30}, true));
  EXPECT_EQ(host.Reads(3).back(), (dovod::Bytes{0x11, 0xFF, 0x00, 0x30, 0xCC}));

  // Then the other device arrives (and would not open), the keyboard leaves, the computer sleeps.
  EXPECT_EQ(host.Events(3), (std::vector<std::string>{"plug sim/other", "unplug sim/kbd", "standby"}));
  // The keyboard that left can no longer be reached.
  EXPECT_FALSE(keyboard->connected());
  EXPECT_EQ(bus->Failure(), "");
}

TEST(ReplayBus, RecordedFailuresOfOpensAndListingsComeBack) {
  auto bus = Play(kSession);
  ASSERT_TRUE(bus);
  auto devices = bus->devices();
  ASSERT_EQ(devices.size(), 1u);
  // Past the recorded listings, the bus lists what is present.
  EXPECT_EQ(bus->devices().size(), 1u);

  auto failing = Play(std::string(kSession).replace(std::string(kSession).find("2 list ok 1"), 11, "2 list failed 42 0"));
  ASSERT_TRUE(failing);
  EXPECT_TRUE(failing->devices().empty());
  EXPECT_EQ(dovod::last_error().code, dovod::ErrorCode::EnumerationFailed);
}

struct Divergence {
  const char* name;
  std::vector<dovod::Bytes> writes;
  const char* failure;
};

TEST(ReplayBus, AWriteThatLeavesTheRecordingFailsAndEndsTheReplay) {
  const Divergence cases[] = {
      {"other bytes", {{0x10, 0xFF, 0x00, 0x11}}, "does not match line 6: recorded 10ff0010, written 10ff0011"},
      {"shorter", {{0x10, 0xFF, 0x00}}, "does not match line 6"},
      {"past the end",
       {{0x10, 0xFF, 0x00, 0x10}, {0x10, 0xFF, 0x00, 0x20}, {0x10, 0xFF, 0x00, 0x30}, {0x10}},
       "after its last recorded write: 10"},
  };
  for (const Divergence& c : cases) {
    SCOPED_TRACE(c.name);
    auto bus = Play(kSession);
    ASSERT_TRUE(bus);
    auto keyboard = bus->devices().at(0);
    ASSERT_TRUE(keyboard->open());
    for (std::size_t i = 0; i + 1 < c.writes.size(); ++i) keyboard->write(c.writes[i], false);
    EXPECT_FALSE(keyboard->write(c.writes.back(), false));
    EXPECT_EQ(dovod::last_error().code, dovod::ErrorCode::Mismatch);
    const std::string failure = bus->Failure();
    EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
    EXPECT_NE(failure.find("device 1 (sim/kbd)"), std::string::npos) << failure;
    // Once left, the recording answers nothing more, not even the write it holds next.
    EXPECT_FALSE(keyboard->write({0x10, 0xFF, 0x00, 0x10}, false));
    EXPECT_EQ(dovod::last_error().code, dovod::ErrorCode::Mismatch);
  }
}

TEST(ReplayBus, StopsWhileWaitingForTheHostAndRefusesLaterCalls) {
  auto bus = Play(kSession);
  ASSERT_TRUE(bus);
  auto keyboard = bus->devices().at(0);
  ASSERT_TRUE(keyboard->open());
  // The player now waits for the first write, which never comes.
  bus->Stop();
  EXPECT_FALSE(keyboard->write({0x10, 0xFF, 0x00, 0x10}, false));
  EXPECT_EQ(dovod::last_error().code, dovod::ErrorCode::NotAvailable);
  bus.reset();
  // A device that outlives its bus fails cleanly too.
  EXPECT_FALSE(keyboard->write({0x10, 0xFF, 0x00, 0x10}, false));
  EXPECT_EQ(keyboard->bus(), nullptr);
}

TEST(ReplayBus, FeedsTheRecordedRandomNumbersBackInOrder) {
  std::string text = kSession;
  text.replace(text.find("3 open 1 ok\n"), 12, "3 open 1 ok\n4 random 77\n5 random 12\n");
  auto bus = Play(text);
  ASSERT_TRUE(bus);
  EXPECT_EQ(bus->Random(), 77);
  EXPECT_EQ(bus->Random(), 12);
  EXPECT_GE(bus->Random(), 0);
}

}  // namespace
}  // namespace vorn::recording
