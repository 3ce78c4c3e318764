// The recording bus over fake hardware: what it writes down (each request before the reply it
// brought, outcomes, attributes, arrivals and removals), and that the replay of what it wrote
// answers the same requests with the same reports.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "FakeHardwareBus.h"
#include "RecordingHost.h"
#include "app/recording/RecordingBus.h"
#include "app/recording/ReplayBus.h"
#include "app/recording/SessionRecorder.h"
#include "dovod/LastError.h"

namespace vorn::recording {
namespace {

using dovod::Bytes;
using dovod::testing::FakeHardwareBus;
using dovod::testing::FakeHardwareDevice;
using testing::RecordingHost;

class RecordingBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random seed and the test name make the file name differ between tests and between runs.
    file_ = std::filesystem::temp_directory_path() /
            ("vorn_recording_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".rec");
  }
  void TearDown() override { std::filesystem::remove(file_); }

  std::string Text() const {
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path file_;
};

// Replies echo the request's first four bytes after an 0x11.
std::vector<Bytes> Echo(const Bytes& written) {
  // For {0x10, 0xFF, 0x00, 0x10} the reply is {0x11, 0xFF, 0x00, 0x10}. The min copies fewer bytes
  // when the request is shorter than four.
  Bytes reply{0x11};
  reply.insert(reply.end(), written.begin() + 1, written.begin() + std::min<std::size_t>(written.size(), 4));
  return {reply};
}

TEST_F(RecordingBusTest, RecordsEveryRequestBeforeItsReplyAndReplaysTheSameAnswers) {
  const std::vector<Bytes> requests{{0x10, 0xFF, 0x00, 0x10}, {0x10, 0xFF, 0x05, 0x21}};
  // The reports the live run delivered, kept for comparison with the replay.
  std::vector<Bytes> recorded_reads;
  {
    // The live side sits in its own scope, so the fake bus, recorder and devices are released
    // before the file is parsed.
    auto fake = FakeHardwareBus::create();
    auto keyboard = std::make_shared<FakeHardwareDevice>("fake/kbd", 0xB3F1, FakeHardwareDevice::Answering::Threaded,
                                                         0, fake);
    keyboard->set_product_name("Fake keyboard");
    keyboard->set_answer(Echo);
    fake->AddPresent(keyboard);
    std::string error;
    auto recorder = SessionRecorder::Create(file_.string(), &error);
    ASSERT_TRUE(recorder) << error;
    // The recording bus wraps the fake bus, so each device call and each reply passes through the
    // recorder.
    auto bus = RecordingBus::Create(fake, recorder);
    RecordingHost host;
    ASSERT_TRUE(host.Listen(bus));
    auto devices = bus->devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]->bus(), bus);
    EXPECT_EQ(devices[0]->product_name(), "Fake keyboard");
    ASSERT_TRUE(host.Listen(devices[0]));
    ASSERT_TRUE(devices[0]->open());
    // As a host does, each request waits for its reply.
    for (std::size_t i = 0; i < requests.size(); ++i) {
      ASSERT_TRUE(devices[0]->write(requests[i], true));
      ASSERT_EQ(host.Reads(i + 1).size(), i + 1);
    }
    // A report from the device, sent without any request, becomes the third read.
    keyboard->SimulateRead({0x11, 0xFF, 0x04, 0x00});
    recorded_reads = host.Reads(3);
    // The next write fails, so the recording also holds a failed outcome.
    keyboard->write_fails = true;
    EXPECT_FALSE(devices[0]->write({0x10, 0xFF, 0x06, 0x00}, false));
    EXPECT_EQ(dovod::last_error().code, dovod::ErrorCode::WriteFailed);
    fake->SimulateUnplug("fake/kbd");
    EXPECT_EQ(host.Events(1), std::vector<std::string>{"unplug fake/kbd"});
    // Finish must succeed before the file is read below.
    ASSERT_TRUE(recorder->Finish(&error)) << error;
  }
  ASSERT_EQ(recorded_reads.size(), 3u);

  const std::string text = Text();
  RecordingError error;
  std::optional<Recording> recording = ParseRecording(text, &error);
  ASSERT_TRUE(recording) << Describe(error) << "\n" << text;
  // A write's outcome may come after the reply it brought, so outcomes are checked apart.
  std::vector<std::string> shape;
  std::vector<std::string> outcomes;
  for (const RecordedEvent& e : recording->events) {
    // The leading time differs between runs, so each line is cut after its first space.
    std::string line = FormatEvent(e);
    (e.kind == EventKind::kWritten ? outcomes : shape).push_back(line.substr(line.find(' ') + 1));
  }
  const std::vector<std::string> expected{"write 1 10ff0010", "read 1 4 11ff0010", "write 1 10ff0521",
                                          "read 1 4 11ff0521", "read 1 4 11ff0400", "write 1 10ff0600",
                                          "unplug 1", "end"};
  // Only the tail is compared, because the lines before it (the bus, the device and its opening)
  // come first. shape[0] is checked separately to be the bus line.
  ASSERT_GE(shape.size(), expected.size()) << text;
  EXPECT_EQ(std::vector<std::string>(shape.end() - static_cast<long>(expected.size()), shape.end()), expected) << text;
  // Outcomes are compared in order. The third records the failed write with its codes.
  EXPECT_EQ(outcomes, (std::vector<std::string>{"written 1 ok", "written 1 ok", "written 1 failed 40 31"}));
  EXPECT_EQ(shape[0], "bus combiner=0");
  EXPECT_EQ(recording->devices.at(1).path, "fake/kbd");
  EXPECT_EQ(recording->devices.at(1).name, "Fake keyboard");
  EXPECT_EQ(recording->devices.at(1).pid, 0xB3F1u);

  // The replay runs at a thousandth of the recorded timing.
  auto replay = ReplayBus::Create(std::move(*recording), 0.001);
  RecordingHost host;
  ASSERT_TRUE(host.Listen(replay));
  auto devices = replay->devices();
  ASSERT_EQ(devices.size(), 1u);
  ASSERT_TRUE(host.Listen(devices[0]));
  ASSERT_TRUE(devices[0]->open());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    ASSERT_TRUE(devices[0]->write(requests[i], true));
    // The notification recorded after the last reply follows it without a request.
    ASSERT_GE(host.Reads(i + 1).size(), i + 1);
  }
  // The replay delivers the same three reports, the unsolicited one included.
  EXPECT_EQ(host.Reads(3), recorded_reads);
  // The replay fails this write because the recording says it failed, and it sets the same error.
  EXPECT_FALSE(devices[0]->write({0x10, 0xFF, 0x06, 0x00}, false));
  EXPECT_EQ(dovod::last_error().code, dovod::ErrorCode::WriteFailed);
  EXPECT_EQ(host.Events(1), std::vector<std::string>{"unplug fake/kbd"});
  // An empty failure means every request matched the recording.
  EXPECT_EQ(replay->Failure(), "");
}

TEST_F(RecordingBusTest, ARecordingThatCannotBeWrittenIsRefusedAtOnce) {
  std::string error;
  // file_ has not been created, so a path inside it has no folder to write into.
  EXPECT_FALSE(SessionRecorder::Create((file_ / "no" / "such" / "folder").string(), &error));
  EXPECT_NE(error.find("cannot write the recording"), std::string::npos) << error;
  // An empty path is refused too.
  EXPECT_FALSE(SessionRecorder::Create("", &error));
}

}  // namespace
}  // namespace vorn::recording
