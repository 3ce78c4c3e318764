/*
 * Declares the friendly-name feature (id 0x0007): its five functions, the per-chunk readers and
 * writers, and the whole-name forms built on them.
 */
#pragma once

#include "dovod/IFeature0007DeviceFriendlyName.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature0007DeviceFriendlyName : public Feature, public IFeature0007DeviceFriendlyName {
 public:
  static constexpr int kId = 0x0007;

  Feature0007DeviceFriendlyName(Byte index, std::weak_ptr<IDevice> device);

  bool GetFriendlyNameLen(Byte* length, Byte* max_length, Byte* default_length) override;
  bool GetNameHelper(bool default_name, std::string* name) override;
  bool SetFriendlyName(Byte offset, const Bytes& chunk, Byte* length) override;
  bool SetFriendlyName(const std::string& name) override;
  bool ResetFriendlyName(Byte* length) override;
  bool GetFriendlyNameChunk(Byte offset, Bytes* chunk) override;
  bool GetDefaultFriendlyNameChunk(Byte offset, Bytes* chunk) override;
  bool GetFriendlyName(std::string* name) override;
  bool GetDefaultFriendlyName(std::string* name) override;

 private:
  static constexpr int kGetFriendlyNameLen = 0;
  // Functions 1 and 2 share read_chunk and differ only in this number.
  static constexpr int kGetFriendlyName = 1;
  static constexpr int kGetDefaultFriendlyName = 2;
  static constexpr int kSetFriendlyName = 3;
  // Reset answers with one byte, the resulting length.
  static constexpr int kResetFriendlyName = 4;
  // A chunk's request carries its offset first, so 15 of a long report's 16 bytes are text.
  static constexpr std::size_t kChunkRoom = 15;
  // Names longer than this are refused before anything is sent.
  static constexpr std::size_t kLongestName = 255;

  // Reads one chunk of either name, selected by function, at the given offset.
  bool read_chunk(int function, Byte offset, Bytes* chunk);
};

}  // namespace dovod
