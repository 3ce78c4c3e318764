/*
 * Reads the latency capability flags and forwards latency notifications to Report listeners as two
 * 16-bit values. IsLatencyMonitoringSupported is derived from the capability read and is not a
 * command of its own.
 */
#include "protocol/features/Feature8111LatencyMonitoring.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(8111, Feature8111LatencyMonitoring)

Feature8111LatencyMonitoring::Feature8111LatencyMonitoring(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature8111LatencyMonitoring::GetLatencyCapabilities(Byte* flags) {
  return shapes::read_value(*this, kGetLatencyCapabilities, {}, 1, [&](const Bytes& r) {
    if (flags) *flags = r[0];
  });
}

bool Feature8111LatencyMonitoring::IsLatencyMonitoringSupported(bool* supported) {
  Byte flags = 0;
  // A failed capability read fails the check and leaves *supported untouched.
  if (!GetLatencyCapabilities(&flags)) return false;
  // Bit 0 alone decides: flags 0x01 or 0x03 give true, and 0x02 gives false.
  if (supported) *supported = (flags & 0x01) != 0;
  return true;
}

void Feature8111LatencyMonitoring::onFeatureReport(int function, const Bytes& payload) {
  if (function != kLatencyNotification || payload.size() < kLatencySize) return;
  // Both values are high byte first: payload {0x00, 0x10, 0x01, 0x00} gives 16 and then 256.
  const LatencyEventInfo info{shapes::be16(payload, 0), shapes::be16(payload, 2)};
  Producer<IFeature8111LatencyMonitoring::Report>::produce(
      [info](IFeature8111LatencyMonitoring::Report* s) { s->onLatencyEvent(info); },
      "Feature8111LatencyMonitoring::Report::onLatencyEvent");
}

}  // namespace dovod
