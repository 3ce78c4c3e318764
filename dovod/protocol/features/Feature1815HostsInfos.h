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
};

}  // namespace dovod
