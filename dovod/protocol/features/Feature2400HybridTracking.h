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
};

}  // namespace dovod
