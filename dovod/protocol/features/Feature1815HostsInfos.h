/*
 * Declares the 0x1815 host-infos feature. The public methods implement IFeature1815HostsInfos, and
 * the private constants give each function id and the reply sizes that the .cpp passes to the read
 * helpers.
 */
#pragma once

#include "dovod/IFeature1815HostsInfos.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature1815HostsInfos : public Feature, public IFeature1815HostsInfos {
 public:
  static constexpr int kId = 0x1815;

  Feature1815HostsInfos(Byte index, std::weak_ptr<IDevice> device);

  bool GetFeatureInfos(Byte* capabilities, Byte* host_count, Byte* current_host) override;
  bool GetHostInfos(Byte host, HostInfo* info) override;
  bool GetHostFriendlyName(Byte host, Byte offset, Bytes* chunk) override;
  bool GetHostOSVersion(Byte host, OSVersion* version) override;
  bool GetHostDescriptor(Byte host, Byte page, Bytes* descriptor) override;
  bool DeleteHost(Byte host) override;
  bool SetHostFriendlyName(Byte host, Byte offset, const Bytes& chunk, Byte* length) override;
  bool MoveHost(Byte host, Byte slot) override;
  bool SetHostOSVersion(Byte host, const OSVersion& version) override;
  bool ReadHostFriendlyName(Byte host, std::string* name) override;

 private:
  // These are function ids, and their numbers do not follow the order of the public methods, so
  // match them by name when adding one.
  static constexpr int kGetFeatureInfos = 0;
  static constexpr int kGetHostInfos = 1;
  static constexpr int kGetHostDescriptor = 2;
  static constexpr int kDeleteHost = 3;
  static constexpr int kGetHostFriendlyName = 4;
  static constexpr int kSetHostFriendlyName = 5;
  static constexpr int kMoveHost = 6;
  static constexpr int kGetHostOSVersion = 7;
  static constexpr int kSetHostOSVersion = 8;
  // Replies about one host echo it in r[0]; chunks and pages also echo their offset in r[1].
  static constexpr std::size_t kHostInfoSize = 6;
  // Length of the host and offset echo that chunk_after_header strips.
  static constexpr std::size_t kChunkHeader = 2;
  // Host echo, three single bytes, then a 2-byte build.
  static constexpr std::size_t kOSVersionSize = 6;

  // Static because it only slices the reply and touches no member state.
  static Bytes chunk_after_header(const Bytes& r);
};

}  // namespace dovod
