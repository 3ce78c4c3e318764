#pragma once
// Recording and replay for a whole run of a tool, through the library's bus seam. A recording
// wraps whatever bus is in force when it starts (the platform's, the simulator's or a replay's)
// and the library's random numbers, which go into requests (a ping's echo, a configuration
// cookie) and so must come out the same in the replay. A replay puts the recorded bus in place of
// the platform's and feeds the recorded random numbers back.

#include <memory>
#include <optional>
#include <string>

#include "app/recording/RecordingFormat.h"
#include "dovod/HardwareBusFactory.h"

namespace vorn::recording {

class ReplayBus;
class SessionRecorder;

// The environment variable that names a recording to play back in place of the hardware.
inline constexpr const char* kReplayVariable = "DOVOD_REPLAY";

class RecordingSession {
 public:
  // Starts writing `path` (UTF-8); every later start of the device buses is recorded. Empty with
  // `error` set when the file cannot be written.
  static std::unique_ptr<RecordingSession> Start(const std::string& path, std::string* error);
  ~RecordingSession();

  // Puts the earlier bus and random numbers back and ends the file. False, with `error` set, when
  // the file is incomplete. Later calls do nothing and answer true.
  bool Finish(std::string* error);

 private:
  RecordingSession() = default;

  std::shared_ptr<SessionRecorder> recorder_;
  dovod::HardwareBusFactory previous_;
  bool finished_ = false;
};

class ReplaySession {
 public:
  // Reads the recording at `path` and puts its bus in place; `scale` (in (0, 100]) multiplies its
  // pauses. Empty with `error` set ("line N: ...") when the file cannot be read or breaks a rule.
  static std::unique_ptr<ReplaySession> Start(const std::string& path, double scale, std::string* error);
  // Stops the playing and puts the platform's bus and random numbers back.
  ~ReplaySession();

  // How the run left the recording; empty while it followed it.
  std::string Failure() const;

 private:
  ReplaySession() = default;

  std::shared_ptr<ReplayBus> bus_;
};

// Reads a recording file of at most kMaxFileBytes.
std::optional<Recording> LoadRecording(const std::string& path, RecordingError* error);

}  // namespace vorn::recording
