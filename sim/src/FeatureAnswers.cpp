/*
 * Builds the replies both simulated firmwares give for the features they share, each as a
 * ModelResult with one reply and no restart. Lookups run over the caller's feature list in index
 * order through index_in and feature_in, so root and feature-set answers follow whichever list the
 * keyboard or mouse passes for its running firmware.
 */
#include "FeatureAnswers.h"

#include <cstring>

#include "Reports.h"

namespace sim {
namespace {

// Reported as version 4.2 by root function 1, next to the echoed ping byte.
constexpr Byte kProtocolMajor = 4;
constexpr Byte kProtocolMinor = 2;

}  // namespace

ModelResult answer(const Bytes& request, const Bytes& payload) { return {{reply_to(request, payload)}, false}; }

ModelResult error(const Bytes& request, Byte code) { return {{error_reply_to(request, code)}, false}; }

int index_in(std::span<const int> features, int feature_id) {
  for (std::size_t i = 0; i < features.size(); ++i) {
    if (features[i] == feature_id) return static_cast<int>(i);
  }
  return -1;
}

int feature_in(std::span<const int> features, int index) {
  return index >= 0 && index < static_cast<int>(features.size()) ? features[static_cast<std::size_t>(index)] : -1;
}

ModelResult root_answer(const Bytes& request, std::span<const int> features) {
  switch (function_of(request)) {
    case 0: {
      // The feature id is read big-endian from bytes 4 and 5: 0x1D, 0x4B give 0x1D4B, index 6 in
      // the keyboard's application list.
      const int id = request_byte(request, 4) << 8 | request_byte(request, 5);
      const int index = index_in(features, id);
      // A feature the device lacks answers index 0.
      return answer(request, {static_cast<Byte>(index < 0 ? 0 : index), 0, 0});
    }
    case 1:
      return answer(request, {kProtocolMajor, kProtocolMinor, request_byte(request, 6)});
    default:
      return error(request, kErrUnknownFunction);
  }
}

ModelResult feature_set_answer(const Bytes& request, std::span<const int> features) {
  switch (function_of(request)) {
    case 0:
      // The count leaves out the root at index 0: the seven-entry application list answers 6.
      return answer(request, {static_cast<Byte>(features.size() - 1)});
    case 1: {
      const int id = feature_in(features, request_byte(request, 4));
      // An index outside the list, such as 7 on a seven-entry list, makes feature_in return -1.
      if (id < 0) return error(request, kErrOutOfRange);
      return answer(request, {high(id), low(id), 0, 0});
    }
    default:
      return error(request, kErrUnknownFunction);
  }
}

ModelResult config_change_answer(const Bytes& request, std::uint16_t& cookie) {
  switch (function_of(request)) {
    case 0:
      return answer(request, {high(cookie), low(cookie)});
    case 1:
      // Bytes 4 and 5 form the new cookie, high byte first.
      cookie = static_cast<std::uint16_t>(request_byte(request, 4) << 8 | request_byte(request, 5));
      return answer(request, {high(cookie), low(cookie)});
    default:
      return error(request, kErrUnknownFunction);
  }
}

ModelResult device_name_answer(const Bytes& request, const char* name, Byte device_type) {
  const std::size_t length = std::strlen(name);
  switch (function_of(request)) {
    case 0:
      return answer(request, {static_cast<Byte>(length)});
    case 1: {
      const std::size_t at = request_byte(request, 4);
      // With a 29-character name, position 29 or more answers out of range; the chunk runs to the
      // name's end without a terminator.
      if (at >= length) return error(request, kErrOutOfRange);
      return answer(request, Bytes(name + at, name + length));
    }
    case 2:
      return answer(request, {device_type});
    default:
      return error(request, kErrUnknownFunction);
  }
}

// Nine bytes: type, three prefix characters, BCD version and build high byte first, then 1 when
// running; the prefix needs at least three characters.
Bytes firmware_entity(Byte type, const char* prefix, const FirmwareVersion& version, bool running) {
  return {type,
          static_cast<Byte>(prefix[0]),
          static_cast<Byte>(prefix[1]),
          static_cast<Byte>(prefix[2]),
          high(version.bcd_version),
          low(version.bcd_version),
          high(version.bcd_build),
          low(version.bcd_build),
          static_cast<Byte>(running ? 1 : 0)};
}

}  // namespace sim
