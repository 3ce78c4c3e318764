/*
 * Serves feature 0x1F20, which reads channel voltages, a device state and a pair of report
 * thresholds, and pushes device-state notifications to subscribers. decode is the one parser of
 * the four-byte state layout. It is shared by GetDeviceState replies and state notifications, so
 * both paths give the same DeviceState.
 */
#include "protocol/features/Feature1F20ADCMeasurement.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

IFeature1F20ADCMeasurement::DeviceState Feature1F20ADCMeasurement::decode(const Bytes& b) {
  // Expects at least four bytes: a 16-bit value from bytes 0 and 1, then bytes 2 and 3 as they
  // are.
  return {shapes::be16(b, 0), b[2], b[3]};
}

DOVOD_FEATURE_UNIT(1F20, Feature1F20ADCMeasurement)

Feature1F20ADCMeasurement::Feature1F20ADCMeasurement(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

// Delegates to version_, an OwnVersion helper given this feature.
int Feature1F20ADCMeasurement::feature_version() { return version_.get(*this); }

bool Feature1F20ADCMeasurement::GetCapabilities(Byte* channel_count, Byte* flags) {
  return shapes::read_value(*this, kGetCapabilities, {}, 2, [&](const Bytes& r) {
    if (channel_count) *channel_count = r[0];
    if (flags) *flags = r[1];
  });
}

bool Feature1F20ADCMeasurement::GetMeasurement(Byte channel, std::uint16_t* millivolts) {
  // r[0] echoes the channel.
  return shapes::read_value(*this, kGetMeasurement, {channel}, 3, [&](const Bytes& r) {
    if (millivolts) *millivolts = shapes::be16(r, 1);
  });
}

bool Feature1F20ADCMeasurement::GetDeviceState(DeviceState* state) {
  return shapes::read_value(*this, kGetDeviceState, {}, kStateSize, [&](const Bytes& r) {
    if (state) *state = decode(r);
  });
}

bool Feature1F20ADCMeasurement::GetReportThresholds(std::uint16_t* low_mv, std::uint16_t* high_mv) {
  // Low threshold from bytes 0 and 1, high from bytes 2 and 3; SetReportThresholds writes the same
  // layout, so values read can be written back unchanged.
  return shapes::read_value(*this, kGetReportThresholds, {}, 4, [&](const Bytes& r) {
    if (low_mv) *low_mv = shapes::be16(r, 0);
    if (high_mv) *high_mv = shapes::be16(r, 2);
  });
}

bool Feature1F20ADCMeasurement::SetReportThresholds(std::uint16_t low_mv, std::uint16_t high_mv) {
  return shapes::write_value(*this, kSetReportThresholds,
                             {shapes::hi(low_mv), shapes::lo(low_mv), shapes::hi(high_mv), shapes::lo(high_mv)});
}

void Feature1F20ADCMeasurement::onFeatureReport(int function, const Bytes& payload) {
  // A notification shorter than kStateSize is dropped silently, with no last error set.
  if (function != kStateNotification || payload.size() < kStateSize) return;
  const DeviceState state = decode(payload);
  Producer<IFeature1F20ADCMeasurement::Report>::produce(
      [state](IFeature1F20ADCMeasurement::Report* s) { s->onStatusChange(state); },
      "IFeature1F20ADCMeasurement::Report::onStatusChange");
}

}  // namespace dovod
