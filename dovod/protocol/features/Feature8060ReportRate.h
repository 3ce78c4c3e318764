/*
 * Declares the 0x8060 report-rate feature. Unlike the other features here, it is not a Producer,
 * so it raises no events and only answers IFeature8060ReportRate requests 0 to 2.
 */
#pragma once

#include "dovod/IFeature8060ReportRate.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature8060ReportRate : public Feature, public IFeature8060ReportRate {
 public:
  static constexpr int kId = 0x8060;

  Feature8060ReportRate(Byte index, std::weak_ptr<IDevice> device);

  bool GetReportRateList(Byte* intervals) override;
  bool GetReportRate(Byte* interval_ms) override;
  bool SetReportRate(Byte interval_ms) override;

 private:
  static constexpr int kGetReportRateList = 0;
  static constexpr int kGetReportRate = 1;
  static constexpr int kSetReportRate = 2;
};

}  // namespace dovod
