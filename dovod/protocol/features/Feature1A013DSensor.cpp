/*
 * Drives the 0x1A01 3D sensor. The capability, reporting-state and calibration calls are plain
 * requests, Calibrate sends no parameters, and onFeatureReport splits incoming events over three
 * Producer bases. Calibration replies and the raw and Notif1 events share one layout of three
 * signed big-endian 16-bit axes: x, y, then z.
 */
#include "protocol/features/Feature1A013DSensor.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(1A01, Feature1A013DSensor)

Feature1A013DSensor::Feature1A013DSensor(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature1A013DSensor::GetCapabilities(Byte* capabilities) {
  return shapes::read_value(*this, kGetCapabilities, {}, 1, [&](const Bytes& r) {
    if (capabilities) *capabilities = r[0];
  });
}

bool Feature1A013DSensor::GetReportingState(Byte* reports) {
  return shapes::read_value(*this, kGetReportingState, {}, 1, [&](const Bytes& r) {
    if (reports) *reports = r[0];
  });
}

bool Feature1A013DSensor::SetReportingState(Byte reports) {
  return shapes::write_value(*this, kSetReportingState, {reports});
}

bool Feature1A013DSensor::GetCalibration(std::int16_t* x, std::int16_t* y, std::int16_t* z) {
  return shapes::read_value(*this, kGetCalibration, {}, kXYZSize, [&](const Bytes& r) {
    // Decoding is signed, so bytes 0xFF, 0xFE give -2.
    if (x) *x = shapes::be16s(r, 0);
    if (y) *y = shapes::be16s(r, 2);
    if (z) *z = shapes::be16s(r, 4);
  });
}

bool Feature1A013DSensor::Calibrate() { return shapes::write_value(*this, kCalibrate, {}); }

void Feature1A013DSensor::onFeatureReport(int function, const Bytes& payload) {
  // Notif2 is handled first because it needs only one byte. An empty Notif2 payload falls through
  // and is then dropped by the size check below.
  if (function == kNotif2Notification && !payload.empty()) {
    const Byte gesture = payload[0];
    // With three Producer bases, the base must be named to choose which subscribers get the call.
    Producer<IFeature1A013DSensor::Notif2Report>::produce(
        [gesture](IFeature1A013DSensor::Notif2Report* s) { s->onNotif2(gesture); },
        "Feature1A013DSensor::Notif2Report::onNotif2");
    return;
  }
  // Raw and Notif1 events need all six axis bytes; shorter ones are dropped.
  if (payload.size() < kXYZSize) return;
  const std::int16_t x = shapes::be16s(payload, 0);
  const std::int16_t y = shapes::be16s(payload, 2);
  const std::int16_t z = shapes::be16s(payload, 4);
  // Other function numbers reach this point and are decoded, but then produce no callback.
  if (function == kRawXYZNotification) {
    Producer<IFeature1A013DSensor::RawXYZReport>::produce(
        [=](IFeature1A013DSensor::RawXYZReport* s) { s->onRawXYZReport(x, y, z); },
        "Feature1A013DSensor::RawXYZReport::onRawXYZReport");
  } else if (function == kNotif1Notification) {
    Producer<IFeature1A013DSensor::Notif1Report>::produce(
        [=](IFeature1A013DSensor::Notif1Report* s) { s->onNotif1(x, y, z); },
        "Feature1A013DSensor::Notif1Report::onNotif1");
  }
}

}  // namespace dovod
