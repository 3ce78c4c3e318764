#pragma once
// What every simulated firmware answers alike: the root and feature-set features over its own list
// of features, the configuration cookie, the device name, and the layout of one firmware entity.
// The keyboard and the mouse each keep their list and their state; these only shape the answers.

#include <cstdint>
#include <span>
#include <vector>

#include "sim/Scenario.h"

namespace sim {

struct ModelResult {
  std::vector<Bytes> reports;
  // The device restarts once the reports are sent.
  bool restart = false;
};

ModelResult answer(const Bytes& request, const Bytes& payload);
ModelResult error(const Bytes& request, Byte code);

// A firmware's features in index order; -1 when the id or the index is not in the list.
int index_in(std::span<const int> features, int feature_id);
int feature_in(std::span<const int> features, int index);

// Root: function 0 finds a feature's index (0 when absent), function 1 gives the protocol version
// and echoes the ping byte.
ModelResult root_answer(const Bytes& request, std::span<const int> features);
// Feature set: function 0 counts the features after the root, function 1 names the one at an index.
ModelResult feature_set_answer(const Bytes& request, std::span<const int> features);
// Configuration cookie: function 0 reads it, function 1 writes it and answers what it now holds.
ModelResult config_change_answer(const Bytes& request, std::uint16_t& cookie);
// Device name: function 0 its length, function 1 the chunk from a position, function 2 the type.
ModelResult device_name_answer(const Bytes& request, const char* name, Byte device_type);

// Function 1 of the firmware-information feature: type, prefix, version, build, and whether the
// entity runs.
Bytes firmware_entity(Byte type, const char* prefix, const FirmwareVersion& version, bool running);

inline Byte high(unsigned v) { return static_cast<Byte>(v >> 8); }
inline Byte low(unsigned v) { return static_cast<Byte>(v); }

}  // namespace sim
