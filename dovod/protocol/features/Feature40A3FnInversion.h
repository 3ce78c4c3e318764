/*
 * Declares the 0x40A3 feature class, implementing IFeature40A3FnInversion and producing Report
 * events from change notifications.
 */
#pragma once

#include "dovod/IFeature40A3FnInversion.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature40A3FnInversion : public Feature,
                               public IFeature40A3FnInversion,
                               public Producer<IFeature40A3FnInversion::Report> {
 public:
  static constexpr int kId = 0x40A3;

  Feature40A3FnInversion(Byte index, std::weak_ptr<IDevice> device);

  bool GetGlobalFnInversion(bool* inverted, bool* locked) override;
  bool SetGlobalFnInversion(bool inverted) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;

 private:
  static constexpr int kGetGlobalFnInversion = 0;
  static constexpr int kSetGlobalFnInversion = 1;
  // Report index for change notifications; it shares the value 0 with the getter index but is only
  // compared in onFeatureReport.
  static constexpr int kChangeNotification = 0;
  // Payload bytes the notification decoder reads: host, inverted, locked and source.
  static constexpr std::size_t kChangeSize = 4;
};

}  // namespace dovod
