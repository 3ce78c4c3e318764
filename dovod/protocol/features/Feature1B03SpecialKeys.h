#pragma once

#include "dovod/IFeature1B03SpecialKeys.h"
#include "protocol/Feature.h"
#include "protocol/features/PendingSetting.h"

namespace dovod {

class Feature1B03SpecialKeys : public Feature,
                               public IFeature1B03SpecialKeys,
                               public Producer<IFeature1B03SpecialKeys::KeyReport> {
 public:
  static constexpr int kId = 0x1B03;

  Feature1B03SpecialKeys(Byte index, std::weak_ptr<IDevice> device);

  bool GetCount(unsigned* count) override;
  bool GetCtrlIdInfo(Byte index, CtrlIdInfo* info) override;
  bool GetCtrlIdReporting(std::uint16_t control, Reporting* reporting) override;
  bool SetCtrlIdReportingNow(const Reporting& reporting) override;
  bool SetCtrlIdReporting(const Reporting& reporting) override;
  bool process_pending_changes(bool device_configured) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;
  void onUnexpectedResponse(unsigned function, unsigned swid, const Bytes& payload) override;

 private:
  PendingSetting<Reporting> reporting_;
};

}  // namespace dovod
