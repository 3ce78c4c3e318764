/*
 * Delivers the two mode status bytes in two ways. GetModeStatus reads them from a command reply.
 * onFeatureReport takes them from an unasked report numbered like the getter and passes them to
 * Report listeners through produce.
 */
#include "protocol/features/Feature8090ModeStatus.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(8090, Feature8090ModeStatus)

Feature8090ModeStatus::Feature8090ModeStatus(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature8090ModeStatus::GetModeStatus(Byte* status0, Byte* status1) {
  return shapes::read_value(*this, kGetModeStatus, {}, kStatusSize, [&](const Bytes& r) {
    if (status0) *status0 = r[0];
    if (status1) *status1 = r[1];
  });
}

void Feature8090ModeStatus::onFeatureReport(int function, const Bytes& payload) {
  // Reports with another number, or shorter than two bytes, are dropped, which keeps payload[1] in
  // range.
  if (function != kGetModeStatus || payload.size() < kStatusSize) return;
  const Byte status0 = payload[0];
  const Byte status1 = payload[1];
  // The bytes are captured by value, so the callback does not depend on payload.
  Producer<IFeature8090ModeStatus::Report>::produce(
      [status0, status1](IFeature8090ModeStatus::Report* s) { s->onStatusReport(status0, status1); },
      "Feature8090ModeStatus::Report::onStatusReport");
}

}  // namespace dovod
