/*
 * Declares the 0x6100 raw touchpad XY feature, which answers IFeature6100TouchPadRawXY queries and
 * produces its Report events. Its request numbers and notification numbers are listed separately,
 * so 0 and 1 appear in both lists.
 */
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

 private:
  static constexpr const char* kTag = "Feature6100TouchPadRawXY";
  static constexpr int kGetTouchpadInfo = 0;
  static constexpr int kGetRawReportState = 1;
  static constexpr int kSetRawReportState = 2;
  static constexpr int kDualXYNotification = 0;
  static constexpr int kModeNotification = 1;
  // Bytes needed for a dual-XY notification: four 16-bit values plus one trailing byte.
  static constexpr std::size_t kDualXYSize = 9;
};

}  // namespace dovod
