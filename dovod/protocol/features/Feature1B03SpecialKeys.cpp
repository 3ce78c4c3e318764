/*
 * Adds per-control reporting to the special keys helpers. A Reporting value is packed as a
 * big-endian control id plus a flags byte. SetCtrlIdReportingNow sends it directly,
 * SetCtrlIdReporting routes it through the reporting_ PendingSetting, and process_pending_changes
 * replays it. Key notifications become onKeyChange calls, while a set response delivered through
 * onUnexpectedResponse is decoded and forwarded as OnKeyDiverted.
 */
#include "protocol/features/Feature1B03SpecialKeys.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"
#include "protocol/features/KeyControls.h"

namespace dovod {

Bytes Feature1B03SpecialKeys::encode(const IFeature1B03SpecialKeys::Reporting& r) {
  // Control 0x0052 with diverted set packs as 0x00, 0x52, 0x01; when not diverted, the last byte
  // is 0.
  return {shapes::hi(r.control), shapes::lo(r.control), static_cast<Byte>(r.diverted ? kDiverted : 0)};
}

IFeature1B03SpecialKeys::Reporting Feature1B03SpecialKeys::decode(const Bytes& b) {
  // Reads b[0] to b[2]. onUnexpectedResponse checks that length first, and GetCtrlIdReporting
  // passes kReportingSize to read_value. Flag bits other than kDiverted are ignored.
  return {shapes::be16(b, 0), (b[2] & kDiverted) != 0};
}

DOVOD_FEATURE_UNIT(1B03, Feature1B03SpecialKeys)

Feature1B03SpecialKeys::Feature1B03SpecialKeys(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)),
      reporting_(*this,
                 {kTag, "dovod::Feature1B03SpecialKeys::SetCtrlIdReporting", "Feature 0x1B03 caching pending change"},
                 [this](const Reporting& r) { return SetCtrlIdReportingNow(r); }) {}

bool Feature1B03SpecialKeys::GetCount(unsigned* count) { return key_controls::get_count(*this, count); }

bool Feature1B03SpecialKeys::GetCtrlIdInfo(Byte index, CtrlIdInfo* info) {
  return key_controls::get_ctrl_id_info(*this, index, info);
}

bool Feature1B03SpecialKeys::GetCtrlIdReporting(std::uint16_t control, Reporting* reporting) {
  // The control goes high byte first, matching encode.
  return shapes::read_value(*this, kGetCtrlIdReporting, {shapes::hi(control), shapes::lo(control)}, kReportingSize,
                            [&](const Bytes& r) {
                              if (reporting) *reporting = decode(r);
                            });
}

bool Feature1B03SpecialKeys::SetCtrlIdReportingNow(const Reporting& reporting) {
  return shapes::write_setting(*this, {kTag, "dovod::Feature1B03SpecialKeys::SetCtrlIdReportingNow", false},
                               kSetCtrlIdReporting, encode(reporting));
}

// Goes through reporting_ rather than writing directly; the setter stored in reporting_ ends in
// SetCtrlIdReportingNow.
bool Feature1B03SpecialKeys::SetCtrlIdReporting(const Reporting& reporting) { return reporting_.set(reporting); }

// The device_configured flag is ignored, so pending values are replayed whatever its value.
bool Feature1B03SpecialKeys::process_pending_changes(bool) { return reporting_.replay(); }

void Feature1B03SpecialKeys::onFeatureReport(int function, const Bytes& payload) {
  std::vector<unsigned> controls;
  // Same decoding as 0x1B00: only accepted key notifications are published.
  if (function != key_controls::kKeyNotification || !key_controls::decode_pressed(payload, &controls)) return;
  Producer<IFeature1B03SpecialKeys::KeyReport>::produce(
      [controls](IFeature1B03SpecialKeys::KeyReport* s) { s->onKeyChange(controls); },
      "Feature1B03SpecialKeys::KeyReport::onKeyChange");
}

void Feature1B03SpecialKeys::onUnexpectedResponse(unsigned function, unsigned swid, const Bytes& payload) {
  // Only responses to the set function that carry the full three bytes become callbacks.
  if (function != kSetCtrlIdReporting || payload.size() < kReportingSize) return;
  const Reporting r = decode(payload);
  // The swid from the response is forwarded unchanged with the decoded control and flag.
  Producer<IFeature1B03SpecialKeys::KeyReport>::produce(
      [swid, r](IFeature1B03SpecialKeys::KeyReport* s) { s->OnKeyDiverted(swid, r.control, r.diverted); },
      "Feature1B03SpecialKeys::KeyReport::OnKeyDiverted");
}

}  // namespace dovod
