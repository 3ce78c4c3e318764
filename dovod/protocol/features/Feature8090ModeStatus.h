/*
 * Declares the 0x8090 mode status feature. It answers GetModeStatus and, as a Producer of its
 * Report, passes on unasked status reports.
 */
#pragma once

#include "dovod/IFeature8090ModeStatus.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature8090ModeStatus : public Feature,
                              public IFeature8090ModeStatus,
                              public Producer<IFeature8090ModeStatus::Report> {
 public:
  static constexpr int kId = 0x8090;

  Feature8090ModeStatus(Byte index, std::weak_ptr<IDevice> device);

  bool GetModeStatus(Byte* status0, Byte* status1) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;

 private:
  static constexpr int kGetModeStatus = 0;
  // Two status bytes, the minimum length for both the reply and a report.
  static constexpr std::size_t kStatusSize = 2;
};

}  // namespace dovod
