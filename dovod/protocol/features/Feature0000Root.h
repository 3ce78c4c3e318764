/*
 * Declares the root feature (id 0x0000), which finds feature indexes and reports the protocol
 * version, keeping the version once read.
 */
#pragma once

#include "dovod/IFeature0000Root.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature0000Root : public Feature, public IFeature0000Root {
 public:
  static constexpr int kId = 0x0000;

  Feature0000Root(Byte index, std::weak_ptr<IDevice> device);

  bool GetFeature(int featureId, int* featureIndex, bool* obsolete, bool* hidden, bool* engineering, int* version,
                  int cacheable) override;
  bool GetProtocolVersion(Byte pingSent, Byte* protocol, Byte* targetsw, Byte* pingReceived) override;
  bool TargetSw(Byte* protocol, int* targetsw) override;
  bool Ping(Byte value) override;

 private:
  static constexpr const char* kTag = "Feature0000Root";
  static constexpr int kGetFeature = 0;
  static constexpr int kGetProtocolVersion = 1;
  // Bytes 0 to 2 of the version reply are protocol, target software and the echoed ping.
  static constexpr std::size_t kProtocolReplySize = 3;

  // The protocol version never changes while the object lives, so one successful answer is kept.
  bool haveProtocol_ = false;
  Byte protocol_ = 0;
  // Held as one byte, although TargetSw hands it out as an int.
  Byte targetsw_ = 0;
};

}  // namespace dovod
