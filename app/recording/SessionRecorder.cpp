/*
 * Writes a recording as text lines to a file that Create opens and gives its header before handing
 * the recorder out. Record stamps and writes each event under mutex_. The first problem (a failed
 * write, an overlong run, too many devices, a failed close) stays in failure_, and no line is
 * written after it, so the file holds an unbroken prefix of the run. Finish writes the end event,
 * closes the file and reports that first problem.
 */
#include "app/recording/SessionRecorder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace vorn::recording {

std::shared_ptr<SessionRecorder> SessionRecorder::Create(const std::string& path, std::string* error) {
  // Cleared so that a failed open reports this attempt's errno; when the open sets none, the
  // message uses ENOENT.
  errno = 0;
  std::ofstream file;
  if (!path.empty()) {
    file.open(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary | std::ios::trunc);
  }
  if (!file.is_open()) {
    if (error) {
      *error = path.empty() ? std::string("cannot write an unnamed recording")
                            : std::string("cannot write the recording: ") + std::strerror(errno ? errno : ENOENT);
    }
    return nullptr;
  }
  std::shared_ptr<SessionRecorder> recorder(new SessionRecorder(std::move(file)));
  // No lock is taken here because the recorder is not yet shared with any other thread.
  recorder->WriteLine(HeaderLine());
  return recorder;
}

SessionRecorder::SessionRecorder(std::ofstream file) : file_(std::move(file)) {}

SessionRecorder::~SessionRecorder() = default;

void SessionRecorder::WriteLine(const std::string& line) {
  if (!file_.is_open() || !failure_.empty()) return;
  file_ << line << '\n';
  if (!file_) failure_ = std::string("writing the recording failed: ") + std::strerror(errno);
}

void SessionRecorder::Record(RecordedEvent event) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  event.time_us = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
  if (event.time_us > kMaxTimeUs) {
    if (failure_.empty()) failure_ = "the recording ran longer than a recording may span";
    return;
  }
  WriteLine(FormatEvent(event));
}

unsigned SessionRecorder::NewDevice() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (devices_ >= kMaxDevices) {
    if (failure_.empty()) failure_ = "more devices than a recording may hold";
    return 0;
  }
  return ++devices_;
}

bool SessionRecorder::Finish(std::string* error) {
  RecordedEvent end;
  end.kind = EventKind::kEnd;
  // Recorded before the lock below is taken, since Record takes mutex_ itself and std::mutex is
  // not recursive.
  Record(end);
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_.is_open()) {
    file_.close();
    if (!file_ && failure_.empty()) failure_ = std::string("closing the recording failed: ") + std::strerror(errno);
  }
  if (failure_.empty()) return true;
  if (error) *error = failure_;
  return false;
}

}  // namespace vorn::recording
