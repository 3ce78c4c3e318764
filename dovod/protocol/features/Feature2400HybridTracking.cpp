/*
 * Controls the hybrid tracking engine of feature 0x2400: a one-byte enable flag and a one-byte
 * reporting mode, each with a getter and a setter. onFeatureReport decodes two kinds of feature
 * report, a raw byte list and a state change carrying speed information. Both are forwarded to
 * Report consumers through the Producer base.
 */
#include "protocol/features/Feature2400HybridTracking.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(2400, Feature2400HybridTracking)

Feature2400HybridTracking::Feature2400HybridTracking(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature2400HybridTracking::IsHybridEngineEnabled(bool* enabled) {
  return shapes::read_value(*this, kIsHybridEngineEnabled, {}, 1, [&](const Bytes& r) {
    // Nonzero means enabled; a null output pointer is tolerated.
    if (enabled) *enabled = r[0] != 0;
  });
}

bool Feature2400HybridTracking::EnableHybridEngine(bool enabled) {
  // The flag is sent as 0 or 1.
  return shapes::write_value(*this, kEnableHybridEngine, {static_cast<Byte>(enabled ? 1 : 0)});
}

bool Feature2400HybridTracking::GetHybridReportingMode(Byte* mode) {
  return shapes::read_value(*this, kGetHybridReportingMode, {}, 1, [&](const Bytes& r) {
    if (mode) *mode = r[0];
  });
}

bool Feature2400HybridTracking::SetHybridReportingMode(Byte mode) {
  return shapes::write_value(*this, kSetHybridReportingMode, {mode});
}

void Feature2400HybridTracking::onFeatureReport(int function, const Bytes& payload) {
  // Report indexes are separate constants from the request indexes even though they share the same
  // numbers.
  if (function == kRawDataNotification) {
    Bytes data;
    // shapes::decode_list runs over the payload from offset 0 with shapes::byte_at per element; a
    // false return drops the report and no consumer is called.
    if (!shapes::decode_list(payload, 0, 1, &data, shapes::byte_at)) return;
    // data is copied into the closure, so consumers keep their own copy after payload is gone.
    Producer<IFeature2400HybridTracking::Report>::produce(
        [data](IFeature2400HybridTracking::Report* s) { s->onHybridRawData(data); },
        "Feature2400HybridTracking::Report::onHybridRawData");
  } else if (function == kStateNotification && payload.size() >= kStateSize) {
    // Needs kStateSize (3) bytes: byte 0 and a shapes::be16 field at offset 1 together fill
    // SpeedInfo.
    const SpeedInfo info{payload[0], shapes::be16(payload, 1)};
    Producer<IFeature2400HybridTracking::Report>::produce(
        [info](IFeature2400HybridTracking::Report* s) { s->onHybridStateChange(info); },
        "Feature2400HybridTracking::Report::onHybridStateChange");
  }
}

}  // namespace dovod
