// Cost of xLog on the calling thread for a message bound for the file, beside a bare vsnprintf of
// the same message and, when available, an asynchronous file logger; then storms of 1 000 000
// messages from four threads: the messages lost and the log's memory at its peak. Prints figures
// and ratios measured in this run, and ends with one line per goal:
//   goal NAME FIGURE TARGET met|missed
//
//   bench_xlog_bench [--quick] [calls per thread, default 200000]
//
// --quick makes the calls and the storms ten times smaller.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "core/LogBuffer.h"
#include "core/LogState.h"
#include "BenchSupport.h"
#include "dovod/Vs2003SingletonThreadCleanup.h"
#include "dovod/xLog.h"

#ifdef VORN_HAVE_SPDLOG
#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr char kDevice[] = "\\\\?\\hid#vid_1234&pid_c539&mi_02&col01#7&1a2b3c4d&0&0000";
// Each latency figure is the best of this many runs: on a shared machine the least disturbed run
// shows the code's own cost.
constexpr int kTrials = 5;

struct Figures {
  double p50_ns = 0;
  double p999_ns = 0;
  long slow_calls = 0;   // calls over 10 µs
  long page_faults = 0;  // taken by the calling threads while they ran
};

long thread_page_faults() {
#ifdef RUSAGE_THREAD
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt + usage.ru_majflt;
#else
  return 0;
#endif
}

// Runs `call(i)` `calls` times on each of `threads` threads, timing every call on its own.
Figures measure_once(int threads, int calls, const std::function<void(int)>& call) {
  // Touched before the start, so that no page fault of the samples falls between two calls.
  std::vector<std::vector<std::uint32_t>> samples(static_cast<std::size_t>(threads),
                                                  std::vector<std::uint32_t>(static_cast<std::size_t>(calls)));
  std::atomic<int> ready{0};
  std::atomic<long> faults{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      auto& mine = samples[static_cast<std::size_t>(t)];
      ++ready;
      while (ready.load() < threads) std::this_thread::yield();
      long faults_before = thread_page_faults();
      for (int i = 0; i < calls; ++i) {
        auto start = Clock::now();
        call(i);
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
        mine[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(std::min<long long>(ns, 0xFFFFFFFF));
      }
      faults += thread_page_faults() - faults_before;
    });
  }
  for (auto& w : workers) w.join();
  std::vector<std::uint32_t> all;
  for (auto& s : samples) all.insert(all.end(), s.begin(), s.end());
  std::sort(all.begin(), all.end());
  Figures f;
  f.p50_ns = all[all.size() / 2];
  f.p999_ns = all[std::min(all.size() - 1, all.size() * 999 / 1000)];
  f.slow_calls = static_cast<long>(all.end() - std::upper_bound(all.begin(), all.end(), 10000u));
  f.page_faults = faults.load();
  return f;
}

// Something to time: its calls, and what has to happen before each run of them.
struct Contender {
  const char* name;
  std::function<void()> before;
  std::function<void(int)> call;
  Figures best;
};

// Runs the contenders in turn, a few rounds, keeping each one's best p50 and best p99.9: the rounds
// interleave so that a change of load on a shared machine falls on all of them alike.
void measure(int threads, int calls, std::vector<Contender>& contenders) {
  for (int trial = 0; trial < kTrials; ++trial)
    for (Contender& c : contenders) {
      c.before();
      Figures f = measure_once(threads, calls, c.call);
      if (trial == 0 || f.p50_ns < c.best.p50_ns) c.best.p50_ns = f.p50_ns;
      if (trial == 0 || f.p999_ns < c.best.p999_ns) {
        c.best.p999_ns = f.p999_ns;
        c.best.slow_calls = f.slow_calls;
        c.best.page_faults = f.page_faults;
      }
    }
}

// Each run of the log starts with its buffer written out, as in steady use.
void wait_until_written() {
  while (dovod::log::LogState::get().pending.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int bare_vsnprintf(char* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(out, 1024, format, args);
  va_end(args);
  return n;
}

std::atomic<int> sink{0};

void print(const char* name, int threads, const Figures& f) {
  std::printf("%-22s threads=%d  p50=%7.0f ns  p99.9=%8.0f ns  calls over 10 us=%ld  page faults=%ld\n", name,
              threads, f.p50_ns, f.p999_ns, f.slow_calls, f.page_faults);
}

// Resident memory of the process in kB, now or at its peak.
long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

// Starts a new peak of resident memory at the present size; false where the system cannot.
bool reset_peak_rss() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return static_cast<bool>(out);
}

struct Storm {
  int lost = 0;          // refused by xLog
  int in_file = 0;       // storm lines found in the file
  double seconds = 0;    // until the last caller returned
  double buffer_mb = 0;  // the log's buffers at their peak
  double rss_mb = -1;    // growth of resident memory at its peak; -1 when unknown
};

Storm run_storm(const fs::path& folder, int messages, int threads) {
  bench::configure_log(folder, "xlog", true);
  dovod::Vs2003SingletonThreadCleanup::reset_for_testing();
  dovod::Vs2003SingletonThreadCleanup guard;
  dovod::xLog("Bench", dovod::LOG_INFO, "dovod::Bench::main", "storm");
  dovod::LogBuffer::reset_peak_bytes();
  bool rss_known = reset_peak_rss();
  long rss_before = status_kb("VmRSS:");

  Storm result;
  std::atomic<int> lost{0};
  auto start = Clock::now();
  std::vector<std::thread> storm;
  for (int t = 0; t < threads; ++t)
    storm.emplace_back([t, messages, threads, &lost] {
      for (int i = 0; i < messages / threads; ++i)
        if (!dovod::xLog("Bench", dovod::LOG_INFO, "dovod::Bench::storm", "storm %d %d device %s", t, i, kDevice))
          ++lost;
    });
  for (auto& t : storm) t.join();
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::string file = dovod::log_testing::log_file_path();
  dovod::LogBuffer::shutdown();  // writes out everything that is still buffered
  result.buffer_mb = static_cast<double>(dovod::LogBuffer::peak_bytes()) / 1e6;
  if (rss_known && rss_before >= 0) result.rss_mb = static_cast<double>(status_kb("VmHWM:") - rss_before) / 1e3;
  result.lost = lost.load();

  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (line.find("\tBench::storm ") != std::string::npos) ++result.in_file;
  in.close();
  std::error_code ignored;
  fs::remove(file, ignored);
  return result;
}

void goal(const char* name, double figure, double target) {
  std::printf("goal %s %.2f <=%.2f %s\n", name, figure, target, figure <= target ? "met" : "missed");
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  int calls = 200000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) quick = true;
    else calls = std::max(1000, std::atoi(argv[i]));
  }
  if (quick) calls /= 10;
  const int storm_messages = quick ? 100000 : 1000000;
  constexpr int kStorms = 10;
  constexpr int kStormThreads = 4;

  const fs::path folder = bench::scratch_folder("xlog_bench");
  double worst_vs_base = 0, worst_vs_spdlog = 0, tail[2] = {0, 0};
  {
    dovod::Vs2003SingletonThreadCleanup guard;
    bench::configure_log(folder, "xlog", true);
    dovod::xLog("Bench", dovod::LOG_INFO, "dovod::Bench::main", "start");

#ifdef VORN_HAVE_SPDLOG
    spdlog::init_thread_pool(1 << 18, 1);
    auto async_logger = spdlog::create_async<spdlog::sinks::basic_file_sink_mt>(
        "bench", (folder / "spdlog.log").string(), true);
#endif

    std::printf("xLog latency on the calling thread, %d calls per thread, best of %d runs\n", calls, kTrials);
    for (int threads : {1, 4}) {
      std::vector<Contender> contenders;
      contenders.push_back({"vsnprintf (baseline)", [] {}, [](int i) {
                              char out[1024];
                              sink += bare_vsnprintf(out, "device %s index %d value %u state %s", kDevice, i,
                                                     0xC0FFEEu, "connected");
                            }, {}});
      contenders.push_back({"xLog", wait_until_written, [](int i) {
                              dovod::xLog("Bench", dovod::LOG_INFO, "dovod::Bench::run",
                                          "device %s index %d value %u state %s", kDevice, i, 0xC0FFEEu, "connected");
                            }, {}});
#ifdef VORN_HAVE_SPDLOG
      contenders.push_back({"spdlog async", [] {}, [&](int i) {
                              async_logger->info("device {} index {} value {} state {}", kDevice, i, 0xC0FFEEu,
                                                 "connected");
                            }, {}});
#endif
      measure(threads, calls, contenders);
      for (const Contender& c : contenders) print(c.name, threads, c.best);
      const Figures& base = contenders[0].best;
      const Figures& x = contenders[1].best;
      worst_vs_base = std::max(worst_vs_base, x.p50_ns / base.p50_ns);
      tail[threads == 1 ? 0 : 1] = x.p999_ns / x.p50_ns;
#ifdef VORN_HAVE_SPDLOG
      const Figures& s = contenders[2].best;
      worst_vs_spdlog = std::max(worst_vs_spdlog, x.p50_ns / s.p50_ns);
      std::printf("  ratios: xLog/vsnprintf p50 = %.2f   xLog/spdlog p50 = %.2f   xLog p99.9/p50 = %.2f\n",
                  x.p50_ns / base.p50_ns, x.p50_ns / s.p50_ns, x.p999_ns / x.p50_ns);
#else
      std::printf("  ratios: xLog/vsnprintf p50 = %.2f   xLog p99.9/p50 = %.2f   (spdlog not found)\n",
                  x.p50_ns / base.p50_ns, x.p999_ns / x.p50_ns);
#endif
    }
#ifdef VORN_HAVE_SPDLOG
    spdlog::shutdown();
#endif
  }

  {
    // Each storm starts from a fresh log with the first buffer of the product.
    int lost = 0;
    int missing = 0;
    double peak_mb = 0;
    for (int storm = 0; storm < kStorms; ++storm) {
      Storm r = run_storm(folder, storm_messages, kStormThreads);
      std::printf("storm %d: %d messages from %d threads in %.2f s, lost %d, %d in the file, "
                  "buffers at most %.1f MB, resident memory grew at most %.1f MB\n",
                  storm + 1, storm_messages, kStormThreads, r.seconds, r.lost, r.in_file, r.buffer_mb, r.rss_mb);
      lost += r.lost;
      missing += storm_messages - r.in_file;
      peak_mb = std::max({peak_mb, r.buffer_mb, r.rss_mb});
    }
    if (missing != lost) std::printf("storms: %d messages missing from the files, %d refused\n", missing, lost);

#ifndef VORN_HAVE_SPDLOG
    std::printf("(no goal log_p50_vs_spdlog: spdlog not found)\n");
#else
    goal("log_p50_vs_spdlog", worst_vs_spdlog, 1.0);
#endif
    goal("log_p50_vs_vsnprintf", worst_vs_base, 1.5);
    goal("log_p999_over_p50_1_thread", tail[0], 10.0);
    goal("log_p999_over_p50_4_threads", tail[1], 10.0);
    goal("storm_lost", std::max(lost, missing), 0.0);
    goal("storm_peak_mb", peak_mb, 128.0);
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return 0;
}
