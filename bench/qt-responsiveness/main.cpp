// The longest time the update dialog's thread is busy without handling its messages, during whole
// simulated updates in which the keyboard loses replies or answers slowly: a probe thread posts a
// call to the window thread every 2 ms, and the longest wait of such a call until it ran is the
// figure. Each scenario runs in a child process of its own (the tool is made to run once per
// process), once with the dialog behind its handler gate, as the tool runs it, and once without, as
// the baseline in which a command's wait holds the window.
//   bench_qt_responsiveness [--scale F]      (every delay of the run multiplied by F; 1 by default)

#include <QApplication>
#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/AppOptions.h"
#include "app/CVornDFUApp.h"
#include "app/CVornDFUDlg.h"
#include "app/HandlerGate.h"
#include "app/IAppWindows.h"
#include "app/platform/CommandLine.h"
#include "app/qt/Autopilot.h"
#include "app/qt/QtDialogWindow.h"
#include "app/simulation/Simulation.h"

namespace {

using Clock = std::chrono::steady_clock;

// Posts a call to the window thread every period; each records how long it waited to run.
class Probe {
 public:
  explicit Probe(QObject& target) : target_(target), thread_([this] { Run(); }) {}
  ~Probe() {
    stop_ = true;
    thread_.join();
  }
  long long longest_ms() const { return longest_us_.load() / 1000; }

 private:
  void Run() {
    while (!stop_) {
      const Clock::time_point posted = Clock::now();
      QMetaObject::invokeMethod(
          &target_,
          [this, posted] {
            const long long waited =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - posted).count();
            long long seen = longest_us_.load();
            while (waited > seen && !longest_us_.compare_exchange_weak(seen, waited)) {
            }
          },
          Qt::QueuedConnection);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  QObject& target_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> longest_us_{0};
  std::thread thread_;
};

class ProbedWindows : public vorn::IAppWindows {
 public:
  explicit ProbedWindows(bool gated) : gated_(gated) {}
  void Initialise() override {}
  int RunDialog() override {
    const vorn::SimulationRequest simulation = vorn::ReadSimulationRequest();
    vorn::qt::QtDialogWindow window;
    vorn::qt::Autopilot autopilot(window, vorn::AutopilotSettingsFromEnvironment());
    std::optional<vorn::HandlerGate> gate;
    if (gated_) gate.emplace(window);
    vorn::IDialogWindow& face = gate ? static_cast<vorn::IDialogWindow&>(*gate) : window;
    vorn::CVornDFUDlg dialog(face, vorn::Options(), vorn::TimingFor(simulation),
                             vorn::HostSoftware(vorn::HostConfigFor(simulation)));
    if (gate) gate->SetDialog(dialog);
    const auto bus = vorn::StartSimulation(simulation);
    (void)bus;
    int result = 0;
    {
      Probe probe(window);
      result = window.RunModal(gate ? static_cast<vorn::IDialogInputs&>(*gate) : dialog);
      longest_ms_ = probe.longest_ms();
    }
    return result;
  }
  long long longest_ms() const { return longest_ms_; }

 private:
  bool gated_;
  long long longest_ms_ = -1;
};

int Child(int argc, char** argv, bool gated) {
  const std::vector<std::wstring> tokens = vorn::platform::CommandLineTokens(1, argv);
  QApplication application(argc, argv);
  ProbedWindows windows(gated);
  vorn::CVornDFUApp app(windows);
  app.InitInstance(tokens);
  std::printf("%lld\n", windows.longest_ms());
  return 0;
}

long long RunChild(const char* self, const std::string& scenario, const std::string& scale, bool gated) {
  const std::string command = "DOVOD_SIMULATE=" + scenario + " DOVOD_SIMULATE_SCALE=" + scale +
                              " VORN_AUTOPILOT=1 QT_QPA_PLATFORM=offscreen '" + self + "' --child " +
                              (gated ? "gated" : "plain");
  FILE* out = popen(command.c_str(), "r");
  if (!out) return -1;
  long long figure = -1;
  char line[128];
  while (std::fgets(line, sizeof line, out)) figure = std::atoll(line);
  pclose(out);
  return figure;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--child") return Child(1, argv, std::string(argv[2]) == "gated");
  std::string scale = "1";
  if (argc >= 3 && std::string(argv[1]) == "--scale") scale = argv[2];
  constexpr long long kGoalMs = 100;
  std::printf("window thread's longest busy time, whole simulated updates, delays x%s\n", scale.c_str());
  std::vector<std::string> goals;
  for (const char* scenario : {"lost-replies", "slow-link"}) {
    const long long plain = RunChild(argv[0], scenario, scale, false);
    const long long gated = RunChild(argv[0], scenario, scale, true);
    std::printf("  %-13s gated %5lld ms   without the gate %5lld ms   ratio %.3f\n", scenario, gated, plain,
                plain > 0 ? static_cast<double>(gated) / static_cast<double>(plain) : 0.0);
    char goal[160];
    std::snprintf(goal, sizeof goal, "goal window-busy-ms-%s %lld <%lld %s", scenario, gated, kGoalMs,
                  gated >= 0 && gated < kGoalMs ? "met" : "missed");
    goals.emplace_back(goal);
  }
  for (const std::string& goal : goals) std::printf("%s\n", goal.c_str());
  return 0;
}
