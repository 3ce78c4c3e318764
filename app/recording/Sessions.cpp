/*
 * Installs recording and replay through the library's two process-wide hooks, the bus factory and
 * the device random source. A recording wraps the factory already in force, so each bus it makes
 * becomes a RecordingBus writing to one shared recorder, and it records each random number handed
 * out; Finish restores that factory. A replay serves one ReplayBus, loaded by LoadRecording, to
 * every bus start and draws the random numbers from it; its destructor empties both hooks and
 * stops the bus.
 */
#include "app/recording/Sessions.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/recording/RecordingBus.h"
#include "app/recording/ReplayBus.h"
#include "app/recording/SessionRecorder.h"
#include "dovod/HardwareBusFactory.h"
#include "dovod/IDeviceManager.h"
#include "protocol/DeviceTuning.h"

namespace vorn::recording {
namespace {

std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

std::unique_ptr<RecordingSession> RecordingSession::Start(const std::string& path, std::string* error) {
  std::shared_ptr<SessionRecorder> recorder = SessionRecorder::Create(path, error);
  if (!recorder) return nullptr;
  std::unique_ptr<RecordingSession> session(new RecordingSession);
  session->recorder_ = recorder;
  // Kept so that Finish can put it back; the wrapper calls it too, so a recording over a simulator
  // or a replay records that bus.
  dovod::HardwareBusFactory previous = dovod::hardware_bus_factory();
  session->previous_ = previous;
  dovod::set_hardware_bus_factory(
      [previous, recorder](const std::shared_ptr<dovod::IDeviceManager>& manager) -> std::shared_ptr<dovod::IHardwareBus> {
        std::shared_ptr<dovod::IHardwareBus> inner = previous(manager);
        if (!inner) return nullptr;
        // The manager draws its software id at random; every request carries it.
        return RecordingBus::Create(std::move(inner), recorder, manager ? manager->swid() : 0);
      });
  // Held weakly so the random hook does not keep the recorder alive; once it is gone, numbers are
  // still drawn but no longer recorded.
  std::weak_ptr<SessionRecorder> weak = recorder;
  dovod::set_device_rand([weak] {
    const int value = std::rand();
    if (auto recorder = weak.lock()) {
      RecordedEvent event;
      event.kind = EventKind::kRandom;
      event.value = value;
      recorder->Record(std::move(event));
    }
    return value;
  });
  return session;
}

RecordingSession::~RecordingSession() { Finish(nullptr); }

bool RecordingSession::Finish(std::string* error) {
  // A second call, such as the destructor's after an explicit one, changes nothing and answers
  // true even if the first call failed.
  if (finished_) return true;
  finished_ = true;
  dovod::set_device_rand({});
  dovod::set_hardware_bus_factory(previous_);
  return recorder_->Finish(error);
}

std::unique_ptr<ReplaySession> ReplaySession::Start(const std::string& path, double scale, std::string* error) {
  RecordingError problem;
  std::optional<Recording> recording = LoadRecording(path, &problem);
  if (!recording) {
    if (error) *error = Describe(problem);
    return nullptr;
  }
  std::unique_ptr<ReplaySession> session(new ReplaySession);
  session->bus_ = ReplayBus::Create(std::move(*recording), scale);
  std::weak_ptr<ReplayBus> weak = session->bus_;
  dovod::set_hardware_bus_factory([bus = session->bus_](const std::shared_ptr<dovod::IDeviceManager>& manager)
                                      -> std::shared_ptr<dovod::IHardwareBus> {
    // Gives the manager the software id from the recording so the replayed requests carry the
    // recorded one; a recorded 0 leaves the manager's own id.
    if (manager && bus->Swid() != 0) manager->swid(bus->Swid());
    return bus;
  });
  dovod::set_device_rand([weak] {
    auto bus = weak.lock();
    return bus ? bus->Random() : std::rand();
  });
  return session;
}

ReplaySession::~ReplaySession() {
  dovod::set_device_rand({});
  dovod::set_hardware_bus_factory({});
  bus_->Stop();
}

std::string ReplaySession::Failure() const { return bus_->Failure(); }

std::optional<Recording> LoadRecording(const std::string& path, RecordingError* error) {
  RecordingError ignored;
  RecordingError& out = error ? *error : ignored;
  std::error_code code;
  const std::filesystem::path file = PathOf(path);
  if (!std::filesystem::is_regular_file(file, code)) {
    out = {0, "no recording at that path"};
    return std::nullopt;
  }
  const std::uintmax_t size = std::filesystem::file_size(file, code);
  if (code || size > kMaxFileBytes) {
    out = {0, code ? "cannot read the recording" : "larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB"};
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  std::string text;
  text.reserve(static_cast<std::size_t>(size));
  // Read with a bound of its own: the file may grow between the size check and the read.
  char buffer[65536];
  // The loop ends at end of file, where eof and fail are set, and the partial last block is still
  // appended through gcount. The size test comes before each read, so the text can end up to one
  // buffer past kMaxFileBytes.
  while (in && text.size() <= kMaxFileBytes) {
    in.read(buffer, sizeof buffer);
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) {
    out = {0, "cannot read the recording"};
    return std::nullopt;
  }
  return ParseRecording(text, &out);
}

}  // namespace vorn::recording
