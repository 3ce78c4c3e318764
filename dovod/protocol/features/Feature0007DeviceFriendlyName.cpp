/*
 * Reads, writes and resets the device's friendly name in chunks addressed by a one-byte offset.
 * The length function (0) reports the current, maximum and default lengths. GetNameHelper uses the
 * current or default length to drive read_chunks over read_chunk. Writing splits the name with
 * write_chunks into pieces of at most kChunkRoom bytes, each sent with its offset by the chunk
 * form of SetFriendlyName.
 */
#include "protocol/features/Feature0007DeviceFriendlyName.h"

#include <algorithm>

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(0007, Feature0007DeviceFriendlyName)

Feature0007DeviceFriendlyName::Feature0007DeviceFriendlyName(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature0007DeviceFriendlyName::GetFriendlyNameLen(Byte* length, Byte* max_length, Byte* default_length) {
  return shapes::read_value(*this, kGetFriendlyNameLen, {}, 3, [&](const Bytes& r) {
    if (length) *length = r[0];
    if (max_length) *max_length = r[1];
    if (default_length) *default_length = r[2];
  });
}

bool Feature0007DeviceFriendlyName::read_chunk(int function, Byte offset, Bytes* chunk) {
  // r[0] echoes the offset; a reply without text is an empty chunk.
  return shapes::read_value(*this, function, {offset}, 1, [&](const Bytes& r) {
    // The bytes after the echoed offset are the text, so a 16-byte reply yields a 15-byte chunk.
    if (chunk) chunk->assign(r.begin() + 1, r.end());
  });
}

bool Feature0007DeviceFriendlyName::GetFriendlyNameChunk(Byte offset, Bytes* chunk) {
  return read_chunk(kGetFriendlyName, offset, chunk);
}

bool Feature0007DeviceFriendlyName::GetDefaultFriendlyNameChunk(Byte offset, Bytes* chunk) {
  return read_chunk(kGetDefaultFriendlyName, offset, chunk);
}

bool Feature0007DeviceFriendlyName::GetNameHelper(bool default_name, std::string* name) {
  Byte length = 0, default_length = 0;
  if (!GetFriendlyNameLen(&length, nullptr, &default_length)) return false;
  const int function = default_name ? kGetDefaultFriendlyName : kGetFriendlyName;
  // The default name is read with its own length, which may differ from the current one.
  return shapes::read_chunks(default_name ? default_length : length, name, [&](std::size_t offset, Bytes& chunk) {
    return read_chunk(function, static_cast<Byte>(offset), &chunk);
  });
}

bool Feature0007DeviceFriendlyName::GetFriendlyName(std::string* name) { return GetNameHelper(false, name); }

bool Feature0007DeviceFriendlyName::GetDefaultFriendlyName(std::string* name) { return GetNameHelper(true, name); }

bool Feature0007DeviceFriendlyName::SetFriendlyName(Byte offset, const Bytes& chunk, Byte* length) {
  // Params are the offset followed by the text, so offset 15 and "abc" give 4 bytes with 15 first.
  Bytes params(1 + chunk.size());
  params[0] = offset;
  std::copy(chunk.begin(), chunk.end(), params.begin() + 1);
  return shapes::read_value(*this, kSetFriendlyName, params, 1, [&](const Bytes& r) {
    if (length) *length = r[0];
  });
}

bool Feature0007DeviceFriendlyName::SetFriendlyName(const std::string& name) {
  // Offsets are cast to one byte, and this limit keeps each one below 256.
  if (name.size() > kLongestName) {
    set_last_error(ErrorCode::WriteExceedsCollectionSize);
    return false;
  }
  return shapes::write_chunks(name, kChunkRoom, [&](std::size_t offset, const Bytes& chunk) {
    return SetFriendlyName(static_cast<Byte>(offset), chunk, nullptr);
  });
}

bool Feature0007DeviceFriendlyName::ResetFriendlyName(Byte* length) {
  return shapes::read_value(*this, kResetFriendlyName, {}, 1, [&](const Bytes& r) {
    if (length) *length = r[0];
  });
}

}  // namespace dovod
