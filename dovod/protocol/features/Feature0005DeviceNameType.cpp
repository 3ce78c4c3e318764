/*
 * Reads the device name and type. GetDeviceName builds the name from the count and successive
 * chunks, each requested at the offset reached so far, and keeps the result so later calls send
 * nothing. Both GetDeviceType overloads go through read_type, and every command here is sent as
 * cacheable.
 */
#include "protocol/features/Feature0005DeviceNameType.h"

#include "dovod/LastError.h"
#include "dovod/xLog.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(0005, Feature0005DeviceNameType)

Feature0005DeviceNameType::Feature0005DeviceNameType(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature0005DeviceNameType::GetCount(int* count) {
  Bytes reply;
  if (!sendFeatureCommand(kGetCount, {}, reply, kCacheable)) return false;
  if (reply.empty()) {
    set_last_error(ErrorCode::CommandResponseTooShort);
    return false;
  }
  if (count) *count = reply[0];
  xLog(kTag, LOG_INFO, "dovod::Feature0005DeviceNameType::GetCount", "Feature0005DeviceNameType::GetCount(*count = %d)",
       reply[0]);
  return true;
}

bool Feature0005DeviceNameType::GetDeviceNameChunk(int charIndex, Bytes* chunk) {
  Bytes reply;
  if (!sendFeatureCommand(kGetDeviceName, {static_cast<Byte>(charIndex)}, reply, kCacheable)) return false;
  if (chunk) *chunk = std::move(reply);
  return true;
}

bool Feature0005DeviceNameType::GetDeviceName(std::string* name) {
  if (!haveName_) {
    int count = 0;
    if (!GetCount(&count)) return false;
    // A failure partway leaves a partial name_ but haveName_ false, so the next call clears it and
    // starts over.
    name_.clear();
    // With a count of 20 and 16-byte replies, chunks are asked for at offsets 0 and 16, giving 32
    // bytes before trimming.
    for (int offset = 0; offset < count;) {
      Bytes chunk;
      if (!GetDeviceNameChunk(offset, &chunk)) return false;
      // An empty chunk would never advance the offset.
      if (chunk.empty()) {
        set_last_error(ErrorCode::EmptyNameChunk);
        return false;
      }
      name_.append(chunk.begin(), chunk.end());
      offset += static_cast<int>(chunk.size());
    }
    // The last chunk fills its whole reply, padding included.
    if (name_.size() > static_cast<std::size_t>(count)) name_.resize(static_cast<std::size_t>(count));
    haveName_ = true;
  }
  // The copy is skipped when the caller passes the cached string itself.
  if (name && name != &name_) *name = name_;
  xLog(kTag, LOG_INFO, "dovod::Feature0005DeviceNameType::GetDeviceName",
       "Feature0005DeviceNameType::GetDeviceName(*name = %s)", name_.c_str());
  return true;
}

bool Feature0005DeviceNameType::read_type(Byte& type) {
  Bytes reply;
  if (!sendFeatureCommand(kGetDeviceType, {}, reply, kCacheable)) return false;
  if (reply.empty()) {
    set_last_error(ErrorCode::CommandResponseTooShort);
    return false;
  }
  type = reply[0];
  xLog(kTag, LOG_INFO, "dovod::Feature0005DeviceNameType::GetDeviceType",
       "Feature0005DeviceNameType::GetDeviceType(*type = %d)", type);
  return true;
}

bool Feature0005DeviceNameType::GetDeviceType(int* type) {
  // Unlike the char overload, a null output is refused before any command is sent.
  if (!type) return false;
  Byte value = 0;
  if (!read_type(value)) return false;
  *type = value;
  return true;
}

bool Feature0005DeviceNameType::GetDeviceType(char* type) {
  Byte value = 0;
  if (!read_type(value)) return false;
  // The raw type byte is handed out unchanged as a char.
  if (type) *type = static_cast<char>(value);
  return true;
}

}  // namespace dovod
