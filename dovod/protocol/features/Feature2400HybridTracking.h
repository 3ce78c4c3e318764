/*
 * Declares the 0x2400 feature class, which implements IFeature2400HybridTracking requests and
 * produces Report events for raw data and state notifications.
 */
#pragma once

#include "dovod/IFeature2400HybridTracking.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature2400HybridTracking : public Feature,
                                  public IFeature2400HybridTracking,
                                  public Producer<IFeature2400HybridTracking::Report> {
 public:
  static constexpr int kId = 0x2400;

  Feature2400HybridTracking(Byte index, std::weak_ptr<IDevice> device);

  bool IsHybridEngineEnabled(bool* enabled) override;
  bool EnableHybridEngine(bool enabled) override;
  bool GetHybridReportingMode(Byte* mode) override;
  bool SetHybridReportingMode(Byte mode) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;

 private:
  static constexpr int kIsHybridEngineEnabled = 0;
  static constexpr int kEnableHybridEngine = 1;
  static constexpr int kGetHybridReportingMode = 2;
  static constexpr int kSetHybridReportingMode = 3;
  // Report function indexes, compared only against incoming reports in onFeatureReport; they
  // overlap numerically with the request indexes above.
  static constexpr int kRawDataNotification = 0;
  static constexpr int kStateNotification = 1;
  // Minimum payload length for a state report: one byte plus a two-byte field at offset 1.
  static constexpr std::size_t kStateSize = 3;
};

}  // namespace dovod
