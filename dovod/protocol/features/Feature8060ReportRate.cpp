/*
 * Implements the 0x8060 report-rate feature as three one-byte exchanges: the rate list, the
 * current interval and a new interval. It overrides no notification handler.
 */
#include "protocol/features/Feature8060ReportRate.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(8060, Feature8060ReportRate)

Feature8060ReportRate::Feature8060ReportRate(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

// The list comes back as one byte and is handed on without parsing.
bool Feature8060ReportRate::GetReportRateList(Byte* intervals) {
  return shapes::read_value(*this, kGetReportRateList, {}, 1, [&](const Bytes& r) {
    if (intervals) *intervals = r[0];
  });
}

bool Feature8060ReportRate::GetReportRate(Byte* interval_ms) {
  return shapes::read_value(*this, kGetReportRate, {}, 1, [&](const Bytes& r) {
    if (interval_ms) *interval_ms = r[0];
  });
}

bool Feature8060ReportRate::SetReportRate(Byte interval_ms) {
  return shapes::write_value(*this, kSetReportRate, {interval_ms});
}

}  // namespace dovod
