// The command engine's own cost per synchronous command. One hardware device answers every request
// from its own thread; the same device, and so the same answering thread, serves both sides of the
// comparison for the whole run: a bare loop that writes the request and waits on a condition
// variable for the reply, and Device::sendSynchronousCommand. Both listeners stay subscribed
// throughout, so each side also pays for the other's listener turning the reply away.
//
// A single timing of thousands of commands measures mostly how fast the threads happen to wake on a
// shared machine, which drifts by more than the engine costs. So the sides alternate in short
// rounds (which one goes first alternates too) and the figures are medians over many rounds; the
// engine's cost is the median of each round's difference, taken between timings a few milliseconds
// apart. All threads share one core: each handoff is then a plain switch on that core rather than a
// wake-up on another core that may be idle or busy, and the difference is the engine's work on the
// command and read threads together (matching, the named mutex, events, log calls), including the
// switches its locking causes: the answering thread can meet the command mutex still held across
// the write and wait for it. The row shows the switches per command of each side for that reason.
// Goal: at most 20 microseconds per command. Also the cost of a reply taken from the cache, with
// the device untouched. Once with the diagnostic log off and once writing its file, and the same
// against the simulated keyboard with zero latency, whose firmware answers the request. Set
// BENCH_SPREAD to let the threads run on any core, to see what the one-core rule removes.
//   build/<dir>/bench/bench_command_engine_bench [rounds]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "BenchSupport.h"
#include "FakeHardwareDevice.h"
#include "ProtocolReplies.h"
#include "dovod/IHardwareDevice.h"
#include "dovod/LastError.h"
#include "dovod/Subscriber.h"
#include "dovod/Vs2003SingletonThreadCleanup.h"
#include "protocol/Device.h"
#include "sim/SimHardwareBus.h"
#include "sim/SimHardwareDevice.h"

namespace {

using Clock = std::chrono::steady_clock;
using dovod::Bytes;

constexpr int kCommandsPerRound = 40;
constexpr int kWarmUpRounds = 20;
constexpr double kGoalMicroseconds = 20;

// The bare loop's side of the read thread: counts replies and wakes the writer.
class Replies : public dovod::Subscriber<dovod::IHardwareDevice::Read> {
 public:
  void onRead(Bytes, bool, unsigned, unsigned) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++count;
    }
    arrived.notify_one();
  }
  long counted() {
    std::lock_guard<std::mutex> lock(mutex);
    return count;
  }
  void wait_for(long n) {
    std::unique_lock<std::mutex> lock(mutex);
    arrived.wait(lock, [&] { return count >= n; });
  }
  std::mutex mutex;
  std::condition_variable arrived;
  long count = 0;
};

// Index 0xFF, root feature: a device without features takes replies only for the root index.
const Bytes kRequest{0x10, 0xFF, 0x00, 0x1F, 0x00, 0x00, 0x33};

using MakeDevice = std::shared_ptr<dovod::IHardwareDevice> (*)();

// Answers every written request with a long reply carrying its bytes 1 to 3, from its own thread,
// and forgets what was written so that a long run does not grow its record.
std::shared_ptr<dovod::IHardwareDevice> instant_device() {
  using dovod::testing::FakeHardwareDevice;
  auto device = std::make_shared<FakeHardwareDevice>("bench-device", 0xB3F7, FakeHardwareDevice::Answering::Threaded);
  FakeHardwareDevice* raw = device.get();
  device->set_answer([raw](const Bytes& request) {
    raw->clear_written();
    return std::vector<Bytes>{dovod::testing::reply_to(request, {})};
  });
  return device;
}

// The bus keeps the keyboard alive as long as its hardware device is used.
std::shared_ptr<dovod::IHardwareDevice> simulated_keyboard() {
  auto bus = sim::SimHardwareBus::create(sim::Scenario{});
  std::shared_ptr<sim::SimHardwareDevice> device = bus->keyboard_device();
  if (!device || !device->open()) std::exit(1);
  return std::shared_ptr<dovod::IHardwareDevice>(device.get(), [bus, device](dovod::IHardwareDevice*) {});
}

// One hardware device with both sides attached to it.
struct Rig {
  explicit Rig(MakeDevice make) : hw(make()), device(std::make_shared<dovod::Device>(nullptr, hw)) {
    if (!replies.subscribe(hw, dovod::Direct)) std::exit(1);
    device->initDevice(nullptr);
  }
  ~Rig() { replies.unsubscribe(hw); }
  std::shared_ptr<dovod::IHardwareDevice> hw;
  std::shared_ptr<dovod::Device> device;
  Replies replies;
};

double micros_per_command(Clock::time_point start, int commands) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / commands;
}

double bare_round(Rig& rig, int commands) {
  const long before = rig.replies.counted();
  const auto start = Clock::now();
  for (int i = 0; i < commands; ++i) {
    if (!rig.hw->write(kRequest, true)) std::exit(1);
    rig.replies.wait_for(before + i + 1);
  }
  return micros_per_command(start, commands);
}

double engine_round(Rig& rig, int commands, int cache_mode) {
  Bytes reply;
  const auto start = Clock::now();
  for (int i = 0; i < commands; ++i) {
    if (!rig.device->sendSynchronousCommand(kRequest, reply, cache_mode, {})) {
      std::fprintf(stderr, "command failed, error %d\n", dovod::to_int(dovod::last_error().code));
      std::exit(1);
    }
  }
  return micros_per_command(start, commands);
}

// Context switches of the whole process so far, voluntary or not.
long switches() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_nvcsw + usage.ru_nivcsw;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Figures {
  double bare;
  double engine;
  double adds;
  double cache_hit;
  // Thread switches per command on each side: a figure that moved usually moved with these.
  double bare_switches;
  double engine_switches;
};

Figures measure(MakeDevice make, int rounds) {
  Rig rig(make);
  Bytes reply;
  if (!rig.device->sendSynchronousCommand(kRequest, reply, 1, {})) std::exit(1);
  std::vector<double> bare;
  std::vector<double> engine;
  std::vector<double> adds;
  std::vector<double> cached;
  long bare_switches = 0;
  long engine_switches = 0;
  const auto timed_bare = [&] {
    const long before = switches();
    const double micros = bare_round(rig, kCommandsPerRound);
    bare_switches += switches() - before;
    return micros;
  };
  const auto timed_engine = [&] {
    const long before = switches();
    const double micros = engine_round(rig, kCommandsPerRound, 0);
    engine_switches += switches() - before;
    return micros;
  };
  for (int round = -kWarmUpRounds; round < rounds; ++round) {
    double b = 0;
    double e = 0;
    if (round % 2 == 0) {
      b = timed_bare();
      e = timed_engine();
    } else {
      e = timed_engine();
      b = timed_bare();
    }
    const double c = engine_round(rig, kCommandsPerRound, 1);
    if (round < 0) continue;
    bare.push_back(b);
    engine.push_back(e);
    adds.push_back(e - b);
    cached.push_back(c);
  }
  const double commands = static_cast<double>(kWarmUpRounds + rounds) * kCommandsPerRound;
  return {median(bare), median(engine), median(adds), median(cached), bare_switches / commands,
          engine_switches / commands};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 601;
  const std::filesystem::path folder = bench::scratch_folder("command_engine_bench");
  dovod::Vs2003SingletonThreadCleanup guard;
  if (!std::getenv("BENCH_SPREAD") && !bench::share_one_core()) {
    std::printf("  (could not keep the threads on one core)\n");
  }
  std::printf("synchronous commands against a device answering at once: %d rounds of %d commands per side, "
              "sides alternating, medians\n",
              rounds, kCommandsPerRound);
  struct Target {
    const char* name;
    MakeDevice make;
  };
  double goal_figure = 0;
  for (const Target target : {Target{"instant", instant_device}, Target{"simulated keyboard", simulated_keyboard}}) {
    for (const bool log_on : {false, true}) {
      bench::configure_log(folder, "command_engine", log_on);
      const Figures f = measure(target.make, rounds);
      std::printf("  %-18s log %-4s bare write-and-wait %6.2f us  engine %6.2f us  adds %6.2f us  ratio %.2f"
                  "  cache hit %5.2f us  switches %.1f / %.1f\n",
                  target.name, log_on ? "file" : "off", f.bare, f.engine, f.adds, f.engine / f.bare, f.cache_hit,
                  f.bare_switches, f.engine_switches);
      if (target.make == instant_device && !log_on) goal_figure = f.adds;
    }
  }
  std::printf("goal command-engine-adds-us %.2f <=%.0f %s\n", goal_figure, kGoalMicroseconds,
              goal_figure <= kGoalMicroseconds ? "met" : "missed");
  dovod::log_testing::stop();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
