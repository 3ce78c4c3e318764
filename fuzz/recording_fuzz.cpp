// Feeds arbitrary bytes to the recording parser, as DOVOD_REPLAY hands it any file. Besides not
// crashing: a recording that is read back writes out to text that reads back to the same events.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/recording/RecordingFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorn::recording;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  RecordingError error;
  const std::optional<Recording> recording = ParseRecording(text, &error);
  if (!recording) {
    if (error.message.empty()) std::abort();
    return 0;
  }
  std::string written = HeaderLine() + "\n";
  for (const RecordedEvent& event : recording->events) written += FormatEvent(event) + "\n";
  const std::optional<Recording> again = ParseRecording(written, &error);
  if (!again || again->events.size() != recording->events.size() || again->devices != recording->devices) std::abort();
  for (std::size_t i = 0; i < again->events.size(); ++i) {
    if (FormatEvent(again->events[i]) != FormatEvent(recording->events[i])) std::abort();
  }
  return 0;
}
