#include <string>
#include <thread>

#include "core/LogBuffer.h"

#include "LogFixture.h"
#include "dovod/xLog.h"

namespace dovod::testing {
namespace {

using LogBufferGrowth = LogTest;

TEST_F(LogBufferGrowth, GrowsByTheMeasureThatReachedAThird) {
  struct Case {
    std::uint32_t first_slots, first_text;
    int messages;
    std::size_t message_size;
    std::uint32_t slots, text;  // of the grown buffer
  } cases[] = {
      {30000, 3000000, 10000, 1, 90000, 6000000},  // many small messages: slots
      {300, 30000, 21, 500, 600, 90000},           // few large ones: text
  };
  for (const Case& c : cases) {
    tuning_.first_slots = c.first_slots;
    tuning_.first_text = c.first_text;
    set("loggingoutput", 4);
    start();
    std::string text(c.message_size, 'm');
    for (int i = 0; i < c.messages; ++i) ASSERT_TRUE(xLog("T", LOG_INFO, "dovod::A::f", "%s %d", text.c_str(), i));
    auto before = log_testing::current_buffer();
    ASSERT_TRUE(before);
    EXPECT_EQ(before->slots, c.first_slots);

    ASSERT_TRUE(log_testing::drain_once());
    auto after = log_testing::current_buffer();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->slots, c.slots);
    EXPECT_EQ(after->text, c.text);

    // The old buffer drains first, in order, and goes once empty.
    std::vector<std::string> messages = file_messages();
    std::string grown = "LogBuffer::output_from_oldest_buffer xLog enlarged buffer from " +
                        std::to_string(c.first_slots) + "/" + std::to_string(c.first_text) + " to " +
                        std::to_string(c.slots) + "/" + std::to_string(c.text) + ", currently using ";
    EXPECT_TRUE(contains(messages, grown)) << c.first_slots;
    EXPECT_TRUE(contains(messages, "xLog deleting old log buffer containing 0/0"));
    EXPECT_EQ(log_testing::old_buffer_count(), 0u);
    int next = 0;
    for (const std::string& m : messages)
      if (m.rfind("A::f " + text + " ", 0) == 0) {
        EXPECT_EQ(m, "A::f " + text + " " + std::to_string(next++));
      }
    EXPECT_EQ(next, c.messages);
  }
}

TEST_F(LogBufferGrowth, AFullBufferLosesMessagesAndReportsTheCount) {
  tuning_.first_slots = 16;
  set("loggingoutput", 4);
  start();
  int stored = 0;
  while (xLog("T", LOG_INFO, "dovod::A::f", "kept %d", stored)) ASSERT_LT(++stored, 16);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(xLog("T", LOG_INFO, "dovod::A::f", "lost"));

  std::vector<std::string> messages = file_messages();
  for (int i = 0; i < stored; ++i) EXPECT_TRUE(contains(messages, "A::f kept " + std::to_string(i)));
  EXPECT_FALSE(contains(messages, "A::f lost"));
  // Four messages of the caller, and the first report, which still found the buffer full.
  EXPECT_TRUE(contains(messages, "LogBuffer::report_overruns xLog overrun detected by reader, lost 5 messages around this time"));
}

TEST_F(LogBufferGrowth, AMessageLargerThanTheRingIsRefusedWithoutHarm) {
  tuning_.first_text = 256;
  set("loggingoutput", 4);
  start();
  xLog("T", LOG_INFO, "dovod::A::f", "first");
  while (log_testing::drain_once()) {
  }
  ASSERT_LT(log_testing::current_buffer()->text, 1000u);
  std::string text(1000, 'x');
  EXPECT_FALSE(xLog("T", LOG_INFO, "dovod::A::f", "%s", text.c_str()));
  EXPECT_TRUE(xLog("T", LOG_INFO, "dovod::A::f", "short"));
  EXPECT_TRUE(contains(file_messages(), "A::f short"));
}

TEST_F(LogBufferGrowth, StormFromManyThreadsKeepsOrderAndAccountsForEveryMessage) {
  tuning_.first_slots = 64;
  tuning_.first_text = 16384;
  tuning_.start_thread = true;
  set("loggingoutput", 4);
  start();
  constexpr int kThreads = 4;
  constexpr int kEach = 5000;
  std::atomic<int> refused{0};
  {
    Vs2003SingletonThreadCleanup guard;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([t, &refused] {
        for (int i = 0; i < kEach; ++i)
          if (!xLog("T", LOG_INFO, "dovod::A::f", "storm %d %d", t, i)) ++refused;
      });
    for (auto& thread : threads) thread.join();
    // A loss is reported by the next message that gets in.
    while (!xLog("T", LOG_INFO, "dovod::A::f", "after the storm")) std::this_thread::yield();
  }  // the guard shuts the log down: the log thread writes out everything first

  std::vector<std::string> messages = read_file();
  int written = 0;
  long long reported = 0;
  int last[kThreads] = {-1, -1, -1, -1};
  for (const std::string& line : messages) {
    std::string m = split(line, '\t').back();
    int t = 0, i = 0, lost = 0;
    if (std::sscanf(m.c_str(), "A::f storm %d %d", &t, &i) == 2) {
      ASSERT_TRUE(t >= 0 && t < kThreads);
      EXPECT_GT(i, last[t]) << "thread " << t << " out of order";
      last[t] = i;
      ++written;
    } else if (std::sscanf(m.c_str(), "LogBuffer::report_overruns xLog overrun detected by reader, lost %d", &lost) == 1) {
      reported += lost;
    }
  }
  EXPECT_EQ(written + refused.load(), kThreads * kEach);
  EXPECT_GE(reported, refused.load());
}

// Lines "A::f <word> <thread> <index>" of the file: each thread's in order, and how many.
int count_in_order(const std::vector<std::string>& lines, const std::string& word, int threads) {
  std::vector<int> last(static_cast<std::size_t>(threads), -1);
  int found = 0;
  const std::string prefix = "A::f " + word + " ";
  for (const std::string& line : lines) {
    std::string message = split(line, '\t').back();
    int t = 0, i = 0;
    if (message.rfind(prefix, 0) != 0 || std::sscanf(message.c_str() + prefix.size(), "%d %d", &t, &i) != 2)
      continue;
    EXPECT_TRUE(t >= 0 && t < threads);
    EXPECT_EQ(i, last[static_cast<std::size_t>(t)] + 1) << "thread " << t;
    last[static_cast<std::size_t>(t)] = i;
    ++found;
  }
  return found;
}

TEST_F(LogBufferGrowth, AFullBufferMakesTheCallerWaitForTheWriterAndLosesNothing) {
  tuning_.first_slots = 16;
  tuning_.max_slots = 16;
  tuning_.start_thread = true;
  tuning_.full_wait = std::chrono::minutes(10);  // a bound only: the caller goes on once there is room
  set("loggingoutput", 4);
  start();
  constexpr int kEach = 100;
  {
    Vs2003SingletonThreadCleanup guard;
    ASSERT_TRUE(xLog("T", LOG_INFO, "dovod::A::f", "first"));
    std::atomic<int> refused{0};
    std::atomic<int> done{0};
    std::thread caller;
    {
      auto stuck = log_testing::hold_writer();
      caller = std::thread([&] {
        for (int i = 0; i < kEach; ++i)
          if (!xLog("T", LOG_INFO, "dovod::A::f", "waited 0 %d", i)) ++refused;
        done = 1;
      });
      while (log_testing::callers_waiting_for_room() == 0 && done.load() == 0) std::this_thread::yield();
      EXPECT_EQ(done.load(), 0) << "the caller went on while the buffer was full";
    }
    caller.join();
    EXPECT_EQ(refused.load(), 0);
    auto buffer = log_testing::current_buffer();
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->slots, 16u) << "the capped buffer grew";
  }
  std::vector<std::string> lines = read_file();
  EXPECT_EQ(count_in_order(lines, "waited", 1), kEach);
  EXPECT_FALSE(contains(lines, "overrun"));
}

// With the writer held, callers fill the buffer; a message counts lost only once the log thread
// has written nothing for the whole (scaled down) wait, or at once when there is no log thread.
// Once the writer is back, the next message gets in and reports the loss.
class LostMessages : public LogTest {
 protected:
  void fill_while_the_writer_is_held(bool thread) {
    tuning_.first_slots = 16;
    tuning_.max_slots = 16;
    tuning_.start_thread = thread;
    tuning_.full_wait = std::chrono::milliseconds(1);
    set("loggingoutput", 4);
    start();
    int lost = 0;
    int kept = 0;
    {
      Vs2003SingletonThreadCleanup guard;
      ASSERT_TRUE(xLog("T", LOG_INFO, "dovod::A::f", "first"));
      {
        auto stuck = log_testing::hold_writer();
        for (int i = 0; i < 40; ++i)
          if (xLog("T", LOG_INFO, "dovod::A::f", "kept 0 %d", kept)) ++kept;
          else ++lost;
      }
      EXPECT_GT(lost, 0);
      if (!thread) {
        while (log_testing::drain_once()) {
        }
      }
      while (!xLog("T", LOG_INFO, "dovod::A::f", "after")) std::this_thread::yield();
    }
    std::vector<std::string> lines = file_lines();
    EXPECT_EQ(count_in_order(lines, "kept", 1), kept);
    long long reported = 0;
    for (const std::string& line : lines) {
      int n = 0;
      if (std::sscanf(split(line, '\t').back().c_str(),
                      "LogBuffer::report_overruns xLog overrun detected by reader, lost %d", &n) == 1)
        reported += n;
    }
    EXPECT_GE(reported, lost);
  }
};

TEST_F(LostMessages, WhenTheWriterIsStuck) { fill_while_the_writer_is_held(true); }

TEST_F(LostMessages, AtOnceWithoutAWriter) { fill_while_the_writer_is_held(false); }

// A storm from several threads against a log whose growth is capped: callers wait for room
// instead, nothing is lost or reordered, and the buffers' memory stays within `most_bytes`.
class CappedStorm : public LogTest {
 protected:
  void storm(std::uint64_t most_bytes) {
    tuning_.first_slots = 64;
    tuning_.first_text = 16384;
    tuning_.start_thread = true;
    tuning_.full_wait = std::chrono::minutes(10);  // a bound only
    set("loggingoutput", 4);
    start();
    LogBuffer::reset_peak_bytes();
    constexpr int kThreads = 4;
    constexpr int kEach = 5000;
    std::atomic<int> refused{0};
    {
      Vs2003SingletonThreadCleanup guard;
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &refused] {
          for (int i = 0; i < kEach; ++i)
            if (!xLog("T", LOG_INFO, "dovod::A::f", "storm %d %d", t, i)) ++refused;
        });
      for (auto& thread : threads) thread.join();
      auto buffer = log_testing::current_buffer();
      ASSERT_TRUE(buffer);
      EXPECT_LE(buffer->slots, tuning_.max_slots);
      EXPECT_LE(buffer->text, tuning_.max_text);
    }
    EXPECT_EQ(refused.load(), 0);
    EXPECT_LE(LogBuffer::peak_bytes(), most_bytes);
    std::vector<std::string> lines = read_file();
    EXPECT_EQ(count_in_order(lines, "storm", kThreads), kThreads * kEach);
    EXPECT_FALSE(contains(lines, "overrun"));
  }
};

TEST_F(CappedStorm, GrowsEachMeasureOnlyUpToItsCap) {
  tuning_.max_slots = 192;
  tuning_.max_text = 32768;
  // Every buffer that may live at once: the first, one grown by its slots, one grown to the caps.
  storm(LogBuffer::bytes_for(64, 16384) + LogBuffer::bytes_for(192, 32768) * 2);
}

TEST_F(CappedStorm, KeepsAllLiveBuffersUnderTheirTotal) {
  // The second buffer fits beside the first; a third, of any growth, does not.
  tuning_.max_bytes = LogBuffer::bytes_for(64, 16384) + LogBuffer::bytes_for(192, 49152);
  storm(tuning_.max_bytes);
}

}  // namespace
}  // namespace dovod::testing
