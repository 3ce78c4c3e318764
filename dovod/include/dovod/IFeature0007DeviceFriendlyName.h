#pragma once
// Feature 0x0007: a name for the device that the user may set (shown on hosts that list paired
// devices), beside the default name it came with. Names travel in chunks of up to 15 bytes.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, `ErrorCode::EmptyNameChunk` (29) when a chunk of a longer name comes back empty,
// `ErrorCode::WriteExceedsCollectionSize` (25) for a name longer than 255 bytes (nothing is sent),
// the command engine's code otherwise.

#include <string>

#include "dovod/Types.h"

namespace dovod {

class IFeature0007DeviceFriendlyName {
 public:
  virtual ~IFeature0007DeviceFriendlyName() = default;
  // Function 0: the name's length, the longest name the device keeps and the default's length.
  virtual bool GetFriendlyNameLen(Byte* length, Byte* max_length, Byte* default_length) = 0;
  // Functions 0, then 1 (the name) or 2 (the default name) chunk by chunk.
  virtual bool GetNameHelper(bool default_name, std::string* name) = 0;
  // Function 3, one chunk written at `offset`; `length` is the name's length after it.
  virtual bool SetFriendlyName(Byte offset, const Bytes& chunk, Byte* length) = 0;
  // Function 3 chunk by chunk: the whole name.
  virtual bool SetFriendlyName(const std::string& name) = 0;
  // Function 4: back to the default name; `length` is the name's length after it.
  virtual bool ResetFriendlyName(Byte* length) = 0;
  // Function 1: the name's bytes from `offset` on, as many as one reply holds.
  virtual bool GetFriendlyNameChunk(Byte offset, Bytes* chunk) = 0;
  // Function 2: the default name's bytes from `offset` on.
  virtual bool GetDefaultFriendlyNameChunk(Byte offset, Bytes* chunk) = 0;
  // GetNameHelper for the name.
  virtual bool GetFriendlyName(std::string* name) = 0;
  // GetNameHelper for the default name.
  virtual bool GetDefaultFriendlyName(std::string* name) = 0;
};

}  // namespace dovod
