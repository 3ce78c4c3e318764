/*
 * Declares the 0x4531 feature class, implementing IFeature4531MultiPlatform requests and producing
 * Report events from platform change notifications.
 */
#pragma once

#include "dovod/IFeature4531MultiPlatform.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature4531MultiPlatform : public Feature,
                                 public IFeature4531MultiPlatform,
                                 public Producer<IFeature4531MultiPlatform::Report> {
 public:
  static constexpr int kId = 0x4531;

  Feature4531MultiPlatform(Byte index, std::weak_ptr<IDevice> device);

  bool GetFeatureInfos(Byte* platform_count, Byte* descriptor_count) override;
  bool GetPlatformDescriptor(Byte index, Byte* platform, std::uint16_t* os_mask) override;
  bool GetHostPlatform(Byte host, Byte* platform) override;
  // Lower-case name as declared in the interface it overrides.
  bool setHostPlatform(Byte host, Byte platform) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;

 private:
  static constexpr int kGetFeatureInfos = 0;
  static constexpr int kGetPlatformDescriptor = 1;
  static constexpr int kGetHostPlatform = 2;
  static constexpr int kSetHostPlatform = 3;
  // Report index, compared only in onFeatureReport; it shares the value 0 with kGetFeatureInfos.
  static constexpr int kChangeNotification = 0;
  // Bytes read from a change notification: host, platform and source.
  static constexpr std::size_t kChangeSize = 3;
};

}  // namespace dovod
