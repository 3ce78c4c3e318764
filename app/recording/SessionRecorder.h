#pragma once
// The file a recording goes to: each event becomes one line, stamped with the microseconds since
// the recorder was made, in the order the events were handed in (the stamp is taken under the same
// lock as the line is written, so the times never go backwards). Any thread.

#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "app/recording/RecordingFormat.h"

namespace vorn::recording {

class SessionRecorder {
 public:
  // Creates or empties the file at `path` (UTF-8) and writes the header; empty with `error` set
  // when the file cannot be written.
  static std::shared_ptr<SessionRecorder> Create(const std::string& path, std::string* error);
  ~SessionRecorder();
  SessionRecorder(const SessionRecorder&) = delete;
  SessionRecorder& operator=(const SessionRecorder&) = delete;

  // Writes the event's line; nothing once finished or after a failed write.
  void Record(RecordedEvent event);
  // A fresh device id; 0 when the recording has used all it may hold (it then fails).
  unsigned NewDevice();
  // Writes the end line and closes the file. False, with `error` set, when any line was lost.
  bool Finish(std::string* error);

 private:
  explicit SessionRecorder(std::ofstream file);
  void WriteLine(const std::string& line);

  std::mutex mutex_;
  std::ofstream file_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  unsigned devices_ = 0;
  std::string failure_;
};

}  // namespace vorn::recording
