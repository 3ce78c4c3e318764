/*
 * Declares feature 0x1D4B as a report-only feature: it has no request methods and publishes
 * decoded reports to subscribers of its Report interface through the Producer base.
 */
#pragma once

#include "dovod/IFeature1D4BWirelessStatus.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature1D4BWirelessStatus : public Feature,
                                  public IFeature1D4BWirelessStatus,
                                  public Producer<IFeature1D4BWirelessStatus::Report> {
 public:
  static constexpr int kId = 0x1D4B;

  Feature1D4BWirelessStatus(Byte index, std::weak_ptr<IDevice> device);

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;

 private:
  static constexpr const char* kTag = "Feature1D4BWirelessStatus";
};

}  // namespace dovod
