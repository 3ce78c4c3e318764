#pragma once
// The text form of a recording: what passed between the library and its hardware devices, one
// event a line, each with its time. docs/RECORDING.md describes the lines. A recording is read back
// as untrusted input: every line, number, count and hexadecimal report is checked against the
// bounds below, and a file that breaks any rule is refused whole with the line that broke it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dovod/Types.h"

namespace vorn::recording {

inline constexpr const char* kHeader = "dovod-recording";
inline constexpr int kVersion = 1;

// Bounds of what a recording may hold.
inline constexpr std::size_t kMaxFileBytes = 64u << 20;
inline constexpr std::size_t kMaxLineLength = 4096;
inline constexpr std::size_t kMaxEvents = 250000;
inline constexpr unsigned kMaxDevices = 1024;
inline constexpr std::size_t kMaxReportBytes = 1024;
inline constexpr std::size_t kMaxTextBytes = 1024;
// About four days, in microseconds.
inline constexpr std::uint64_t kMaxTimeUs = 360000000000ull;

// What a hardware device tells about itself, as IHardwareDevice's getters answer.
struct DeviceAttributes {
  std::string path;
  std::string name;         // product_name
  std::string combine_key;
  unsigned pid = 0;
  int bus_type = 0;
  int slot_value = 0;
  int device_index = 0;
  int command_timeout_ms = 3000;
  int transport_detail = 0;
  int receiver_detail = 0;
  int piece_bits = 2;
  int expected_pieces = 2;
  int report_length = 20;

  bool operator==(const DeviceAttributes&) const = default;
};

enum class EventKind {
  kBus,         // the bus itself: whether it wants the combiner, the software id of its host
  kDevice,      // a device object's attributes (again after its first open, when they changed)
  kList,        // the bus was asked for its devices
  kPlug,        // the bus announced an arrival
  kUnplug,      // the bus announced a removal
  kConnect,     // the device's link came up
  kDisconnect,  // ... or went down
  kPower,       // the computer goes to standby or resumes
  kOpen,        // the host opened the device
  kClose,       // the host closed it
  kWrite,       // the host began a write of a report
  kWritten,     // that write's outcome
  kRead,        // the device delivered an input report (or a read failed)
  kVerify,      // the host asked whether the device is still there after a timeout
  kRandom,      // the library drew a random number
  kEnd,         // the recording was finished
};

struct RecordedEvent {
  std::uint64_t time_us = 0;
  EventKind kind = EventKind::kEnd;
  unsigned device = 0;  // the device's id, for the events of one device
  // kList, kOpen, kWritten: whether it succeeded; otherwise `code` and `system_error` say why.
  // kBus: wants the combiner; kPower: standby; kVerify: the answer.
  bool ok = true;
  int code = 0;
  unsigned long system_error = 0;
  dovod::Bytes report;          // kWrite, kRead
  unsigned length = 0;          // kRead: the length asked for
  bool relayed = false;         // kRead
  std::vector<unsigned> listed;  // kList
  DeviceAttributes attributes;  // kDevice
  int value = 0;                // kRandom; kBus: the host's software id (0 when not known)
  std::size_t line = 0;         // where it was read from; 0 when made in memory
};

struct Recording {
  std::vector<RecordedEvent> events;
  // The last attributes recorded for each device id.
  std::map<unsigned, DeviceAttributes> devices;
};

struct RecordingError {
  std::size_t line = 0;  // 0 when the fault is not one line's (the file as a whole)
  std::string message;
};

// One line of the recording for `event`, without its line feed.
std::string FormatEvent(const RecordedEvent& event);
// The first line of every recording, without its line feed.
std::string HeaderLine();

// Reads a whole recording; empty with `error` set when it breaks any rule.
std::optional<Recording> ParseRecording(std::string_view text, RecordingError* error);

// "line N: message", or the message alone.
std::string Describe(const RecordingError& error);

}  // namespace vorn::recording
