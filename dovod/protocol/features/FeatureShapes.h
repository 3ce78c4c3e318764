#pragma once
// The shapes that repeat across the catalogue's features: ask for a value, write a value, read a
// list with its count in front, and write a host setting at once. Fields are big-endian; a reply
// shorter than its layout fails with `ErrorCode::CommandResponseTooShort` (2) and leaves the
// caller's out-parameters alone. Every helper runs on the caller's thread and blocks like
// Feature::sendFeatureCommand.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dovod/LastError.h"
#include "protocol/Feature.h"

namespace dovod::shapes {

inline std::uint16_t be16(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}
inline std::int16_t be16s(const Bytes& bytes, std::size_t at) { return static_cast<std::int16_t>(be16(bytes, at)); }
inline Byte byte_at(const Bytes& bytes, std::size_t at) { return bytes[at]; }
inline Byte hi(unsigned value) { return static_cast<Byte>(value >> 8); }
inline Byte lo(unsigned value) { return static_cast<Byte>(value); }

// Sends `function` with `params` and waits; true when the reply's parameters hold at least `length`
// bytes.
bool ask(Feature& feature, int function, const Bytes& params, std::size_t length, Bytes& reply, int cacheable = 0);

// Asks and hands the reply to `decode`, which stores what it wants through its own out-parameters.
template <class Decode>
bool read_value(Feature& feature, int function, const Bytes& params, std::size_t length, Decode decode,
                int cacheable = 0) {
  Bytes reply;
  if (!ask(feature, function, params, length, reply, cacheable)) return false;
  decode(reply);
  return true;
}

// Sends `function` with `params` and waits for the acknowledgement, whose content is not examined.
bool write_value(Feature& feature, int function, const Bytes& params);

// A list whose count comes first, in a reply or a notification: byte `at` is the count n, the n
// items of `item_size` bytes each follow it. False when the bytes cannot hold the count or the
// items; `list` is then left alone.
template <class T, class Decode>
bool decode_list(const Bytes& bytes, std::size_t at, std::size_t item_size, std::vector<T>* list, Decode decode) {
  if (bytes.size() < at + 1) return false;
  const std::size_t count = bytes[at];
  if (bytes.size() < at + 1 + count * item_size) return false;
  if (list) {
    list->clear();
    for (std::size_t i = 0; i < count; ++i) list->push_back(decode(bytes, at + 1 + i * item_size));
  }
  return true;
}

// A list as requests carry it: `head`, then the count of `items`, then the items.
inline Bytes counted(Bytes head, const Bytes& items) {
  head.push_back(static_cast<Byte>(items.size()));
  head.insert(head.end(), items.begin(), items.end());
  return head;
}

// Asks for a list laid out as decode_list reads it, and once the whole list fits hands the reply to
// `head`, which decodes the fields before the count; a reply too short for it fails with code 2.
template <class T, class Decode, class Head>
bool read_headed_list(Feature& feature, int function, const Bytes& params, std::size_t at, std::size_t item_size,
                      std::vector<T>* list, Decode decode, Head head, int cacheable = 0) {
  Bytes reply;
  if (!ask(feature, function, params, at + 1, reply, cacheable)) return false;
  if (!decode_list(reply, at, item_size, list, decode)) {
    set_last_error(ErrorCode::CommandResponseTooShort);
    return false;
  }
  head(reply);
  return true;
}

// read_headed_list for a list whose leading fields (an echo of the request) are not wanted.
template <class T, class Decode>
bool read_list(Feature& feature, int function, const Bytes& params, std::size_t at, std::size_t item_size,
               std::vector<T>* list, Decode decode, int cacheable = 0) {
  return read_headed_list(feature, function, params, at, item_size, list, decode, [](const Bytes&) {}, cacheable);
}

// A text or data longer than one reply, read in chunks: `fetch(offset, chunk)` asks for the bytes
// from `offset` (a std::size_t) on, and reading stops once `length` bytes have come (the last
// chunk's padding is cut off). An empty chunk would never advance, so it fails with
// `ErrorCode::EmptyNameChunk` (29); `out` (a std::string or Bytes) is written only on success.
template <class Out, class Fetch>
bool read_chunks(std::size_t length, Out* out, Fetch fetch) {
  Out read;
  while (read.size() < length) {
    Bytes chunk;
    if (!fetch(read.size(), chunk)) return false;
    if (chunk.empty()) {
      set_last_error(ErrorCode::EmptyNameChunk);
      return false;
    }
    read.insert(read.end(), chunk.begin(), chunk.end());
  }
  read.resize(length);
  if (out) *out = std::move(read);
  return true;
}

// A text or data written in chunks of at most `room` bytes: `store(offset, chunk)` writes the bytes
// from `offset` (a std::size_t) on; an empty one is one empty chunk, so that the device learns of
// it. Stops at the first failure.
template <class In, class Store>
bool write_chunks(const In& in, std::size_t room, Store store) {
  std::size_t offset = 0;
  do {
    const std::size_t end = std::min(in.size(), offset + room);
    if (!store(offset, Bytes(in.begin() + offset, in.begin() + end))) return false;
    offset = end;
  } while (offset < in.size());
  return true;
}

// The immediate form of a host setting (SetXNow): tells the device once that this host configured
// it, then writes. Lines are logged with `tag` under `function`. With `reject_empty_reply` an
// acknowledgement without parameters fails with code 2.
struct SettingWrite {
  const char* tag;
  const char* function;
  bool reject_empty_reply;
};
bool write_setting(Feature& feature, const SettingWrite& how, int setter, const Bytes& params);

}  // namespace dovod::shapes
