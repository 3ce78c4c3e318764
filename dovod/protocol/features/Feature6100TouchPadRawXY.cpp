/*
 * Exposes raw touchpad data. It reads the pad size and the raw-report state, sets that state, and
 * turns dual-XY and mode notifications into Report callbacks. Queries go through
 * shapes::read_value with the reply length they read, and the state is set through
 * shapes::write_setting.
 */
#include "protocol/features/Feature6100TouchPadRawXY.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(6100, Feature6100TouchPadRawXY)

Feature6100TouchPadRawXY::Feature6100TouchPadRawXY(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

// The reply holds the width at r[0..1] and the height at r[2..3], hence the length 4. Either out
// pointer may be null to skip that field.
bool Feature6100TouchPadRawXY::GetTouchpadInfo(std::uint16_t* width, std::uint16_t* height) {
  return shapes::read_value(*this, kGetTouchpadInfo, {}, 4, [&](const Bytes& r) {
    if (width) *width = shapes::be16(r, 0);
    if (height) *height = shapes::be16(r, 2);
  });
}

bool Feature6100TouchPadRawXY::GetRawReportState(Byte* state) {
  return shapes::read_value(*this, kGetRawReportState, {}, 1, [&](const Bytes& r) {
    if (state) *state = r[0];
  });
}

bool Feature6100TouchPadRawXY::SetRawReportStateNow(Byte state) {
  return shapes::write_setting(*this, {kTag, "dovod::Feature6100TouchPadRawXY::SetRawReportStateNow", false},
                               kSetRawReportState, {state});
}

void Feature6100TouchPadRawXY::onFeatureReport(int function, const Bytes& payload) {
  // Dual-XY data needs 9 bytes: four 16-bit values at offsets 0, 2, 4 and 6, then one byte at
  // offset 8. Shorter payloads and unknown functions are dropped without any event.
  if (function == kDualXYNotification && payload.size() >= kDualXYSize) {
    const DualXYData data{shapes::be16(payload, 0), shapes::be16(payload, 2), shapes::be16(payload, 4),
                          shapes::be16(payload, 6), payload[8]};
    Producer<IFeature6100TouchPadRawXY::Report>::produce(
        [data](IFeature6100TouchPadRawXY::Report* s) { s->onDualXYData(data); },
        "Feature6100TouchPadRawXY::Report::onDualXYData");
  } else if (function == kModeNotification && !payload.empty()) {
    const unsigned state = payload[0];
    Producer<IFeature6100TouchPadRawXY::Report>::produce(
        [state](IFeature6100TouchPadRawXY::Report* s) { s->onModeChanged(state); },
        "Feature6100TouchPadRawXY::Report::onModeChanged");
  }
}

}  // namespace dovod
