/*
 * Declares the 0x8111 latency monitoring feature. It has one getter command, a support check built
 * on that getter, and acts as a Producer of latency Report events.
 */
#pragma once

#include "dovod/IFeature8111LatencyMonitoring.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature8111LatencyMonitoring : public Feature,
                                     public IFeature8111LatencyMonitoring,
                                     public Producer<IFeature8111LatencyMonitoring::Report> {
 public:
  static constexpr int kId = 0x8111;

  Feature8111LatencyMonitoring(Byte index, std::weak_ptr<IDevice> device);

  bool GetLatencyCapabilities(Byte* flags) override;
  bool IsLatencyMonitoringSupported(bool* supported) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;

 private:
  static constexpr int kGetLatencyCapabilities = 0;
  static constexpr int kLatencyNotification = 0;
  // Two 16-bit values; shorter notifications are ignored.
  static constexpr std::size_t kLatencySize = 4;
};

}  // namespace dovod
