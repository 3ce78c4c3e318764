/*
 * Turns HID usage reporting on and off with one bitmask write. It decodes usage notifications into
 * a UsagePackage, made of a 16-bit page plus a list of 16-bit usages, for Report subscribers.
 */
#include "protocol/features/Feature1BC0ReportHIDUsages.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(1BC0, Feature1BC0ReportHIDUsages)

Feature1BC0ReportHIDUsages::Feature1BC0ReportHIDUsages(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature1BC0ReportHIDUsages::SetUsageReporting(Byte kinds) {
  return shapes::write_value(*this, kSetUsageReporting, {kinds});
}

bool Feature1BC0ReportHIDUsages::EnableUsageReporting() {
  // Enables both kinds at once by OR-ing the two bits.
  return SetUsageReporting(kKeyboardUsages | kConsumerUsages);
}

// Zero clears every kind.
bool Feature1BC0ReportHIDUsages::DisableUsageReporting() { return SetUsageReporting(0); }

void Feature1BC0ReportHIDUsages::onFeatureReport(int function, const Bytes& payload) {
  UsagePackage package;
  // decode_list gets the count position, a 2-byte element width and be16 to read each usage. A
  // failed decode drops the event, and the page at bytes 0 and 1 is read only after success.
  if (function != kUsageNotification ||
      !shapes::decode_list(payload, kCountAt, 2, &package.usages, shapes::be16)) {
    return;
  }
  package.page = shapes::be16(payload, 0);
  Producer<IFeature1BC0ReportHIDUsages::Report>::produce(
      [package](IFeature1BC0ReportHIDUsages::Report* s) { s->OnUsageEvent(package); },
      "IFeature1BC0ReportHIDUsages::Report::OnUsageEvent");
}

}  // namespace dovod
