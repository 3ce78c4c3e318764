#pragma once

#include "dovod/IFeature6100TouchPadRawXY.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature6100TouchPadRawXY : public Feature,
                                 public IFeature6100TouchPadRawXY,
                                 public Producer<IFeature6100TouchPadRawXY::Report> {
 public:
  static constexpr int kId = 0x6100;

  Feature6100TouchPadRawXY(Byte index, std::weak_ptr<IDevice> device);

  bool GetTouchpadInfo(std::uint16_t* width, std::uint16_t* height) override;
  bool GetRawReportState(Byte* state) override;
  bool SetRawReportStateNow(Byte state) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;
};

}  // namespace dovod
