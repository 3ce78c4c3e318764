/*
 * Reads battery information and the capability flags, and republishes battery-info feature reports
 * as OnBatteryInfoChange events. The read and the report share decode(), so both fill BatteryInfo
 * from the same four bytes.
 */
#include "protocol/features/Feature1001BatteryVoltage.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

// Takes shapes::be16 at offset 0, then bytes 2 and 3, in BatteryInfo's member order. It does no
// size check itself, so callers must hold at least kInfoSize bytes.
BatteryInfo Feature1001BatteryVoltage::decode(const Bytes& b) { return {shapes::be16(b, 0), b[2], b[3]}; }

DOVOD_FEATURE_UNIT(1001, Feature1001BatteryVoltage)

Feature1001BatteryVoltage::Feature1001BatteryVoltage(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature1001BatteryVoltage::GetBatteryInfo(BatteryInfo* info) {
  return shapes::read_value(*this, kGetBatteryInfo, {}, kInfoSize, [&](const Bytes& r) {
    if (info) *info = decode(r);
  });
}

bool Feature1001BatteryVoltage::GetCapabilities(Byte* flags) {
  return shapes::read_value(*this, kGetCapabilities, {}, 1, [&](const Bytes& r) {
    if (flags) *flags = r[0];
  });
}

void Feature1001BatteryVoltage::onFeatureReport(int function, const Bytes& payload) {
  // Reports for other functions, or shorter than four bytes, are dropped, which keeps decode
  // within the payload.
  if (function != kGetBatteryInfo || payload.size() < kInfoSize) return;
  const BatteryInfo info = decode(payload);
  Producer<IFeature1001BatteryVoltage::Report>::produce(
      [info](IFeature1001BatteryVoltage::Report* s) { s->OnBatteryInfoChange(info); },
      "IFeature1001BatteryVoltage::Report::OnBatteryInfoChange");
}

}  // namespace dovod
