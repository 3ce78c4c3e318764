/*
 * Reads the battery level, next level and status, and reads the two battery-capability bytes. It
 * also republishes level-status feature reports as onBatteryLevelStatus events. The three-byte
 * layout is decoded the same way for the read and for the report, with each byte widened to
 * std::int16_t.
 */
#include "protocol/features/Feature1000BatteryUnifiedLeveStatus.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(1000, Feature1000BatteryUnifiedLeveStatus)

Feature1000BatteryUnifiedLeveStatus::Feature1000BatteryUnifiedLeveStatus(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature1000BatteryUnifiedLeveStatus::GetBatteryLevelStatus(std::int16_t* level, std::int16_t* next_level,
                                                                std::int16_t* status) {
  // The size given to read_value covers r[0] to r[2], which are the bytes the lambda reads. Null
  // output pointers are skipped.
  return shapes::read_value(*this, kGetBatteryLevelStatus, {}, kLevelStatusSize, [&](const Bytes& r) {
    if (level) *level = r[0];
    if (next_level) *next_level = r[1];
    if (status) *status = r[2];
  });
}

bool Feature1000BatteryUnifiedLeveStatus::GetBatteryCapability(unsigned* level_count, unsigned* flags) {
  // Two bytes: the level count is in r[0] and the flags are in r[1].
  return shapes::read_value(*this, kGetBatteryCapability, {}, 2, [&](const Bytes& r) {
    if (level_count) *level_count = r[0];
    if (flags) *flags = r[1];
  });
}

void Feature1000BatteryUnifiedLeveStatus::onFeatureReport(int function, const Bytes& payload) {
  // Only function 0 reports that hold all three bytes become events. Capability reports and short
  // payloads are dropped without setting an error.
  if (function != kGetBatteryLevelStatus || payload.size() < kLevelStatusSize) return;
  const std::int16_t level = payload[0];
  const std::int16_t next_level = payload[1];
  const std::int16_t status = payload[2];
  // The [=] capture copies the three decoded values, so the event does not refer to payload.
  Producer<IFeature1000BatteryUnifiedLevelStatus::Report>::produce(
      [=](IFeature1000BatteryUnifiedLevelStatus::Report* s) { s->onBatteryLevelStatus(level, next_level, status); },
      "Feature1000BatteryUnifiedLeveStatus::Report::onBatteryLevelStatus");
}

}  // namespace dovod
