#include "app/recording/SessionRecorder.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include "app/WideText.h"
#endif

namespace vorn::recording {
namespace {

std::FILE* OpenForWriting(const std::string& path) {
#ifdef _WIN32
  return _wfopen(WideFromUtf8(path).c_str(), L"wb");
#else
  return std::fopen(path.c_str(), "wb");
#endif
}

}  // namespace

std::shared_ptr<SessionRecorder> SessionRecorder::Create(const std::string& path, std::string* error) {
  std::FILE* file = path.empty() ? nullptr : OpenForWriting(path);
  if (!file) {
    if (error) *error = std::string("cannot write ") + (path.empty() ? "an unnamed file" : "the recording") + ": " +
                        std::strerror(errno ? errno : ENOENT);
    return nullptr;
  }
  std::shared_ptr<SessionRecorder> recorder(new SessionRecorder(file, path));
  recorder->WriteLine(HeaderLine());
  return recorder;
}

SessionRecorder::SessionRecorder(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}

SessionRecorder::~SessionRecorder() {
  if (file_) std::fclose(file_);
}

void SessionRecorder::WriteLine(const std::string& line) {
  if (!file_ || !failure_.empty()) return;
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fputc('\n', file_) == EOF) {
    failure_ = std::string("writing the recording failed: ") + std::strerror(errno);
  }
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
  Record(end);
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_) {
    if (std::fclose(file_) != 0 && failure_.empty()) failure_ = std::string("closing the recording failed: ") + std::strerror(errno);
    file_ = nullptr;
  }
  if (failure_.empty()) return true;
  if (error) *error = failure_;
  return false;
}

}  // namespace vorn::recording
