/*
 * Declares the 0x1BC0 usage reporting feature, with one write function for the kinds mask and one
 * event that carries usages.
 */
#pragma once

#include "dovod/IFeature1BC0ReportHIDUsages.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature1BC0ReportHIDUsages : public Feature,
                                   public IFeature1BC0ReportHIDUsages,
                                   public Producer<IFeature1BC0ReportHIDUsages::Report> {
 public:
  static constexpr int kId = 0x1BC0;

  Feature1BC0ReportHIDUsages(Byte index, std::weak_ptr<IDevice> device);

  bool SetUsageReporting(Byte kinds) override;
  bool EnableUsageReporting() override;
  bool DisableUsageReporting() override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;

 private:
  // The only function id used. Event numbers are matched separately, so kUsageNotification = 0
  // does not clash with it.
  static constexpr int kSetUsageReporting = 2;
  static constexpr int kUsageNotification = 0;
  // The page (2 bytes), then the counted usages of 2 bytes each.
  static constexpr std::size_t kCountAt = 2;
};

}  // namespace dovod
