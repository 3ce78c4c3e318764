/*
 * Extends the 0x1B03 special keys model with a persist flag and a remap target in each Reporting
 * value, and with raw pointer-motion events. Reads and writes share encode and decode over five
 * bytes: control id, flags, remapped control. SetCtrlIdReporting routes through the reporting_
 * PendingSetting, whose setter is SetCtrlIdReportingNow, and process_pending_changes logs its flag
 * before replaying. Key changes and unexpected set responses go to KeyReport, and motion goes to
 * RawXYReport.
 */
#include "protocol/features/Feature1B04SpecialKeys.h"

#include "dovod/xLog.h"
#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"
#include "protocol/features/KeyControls.h"

namespace dovod {

Bytes Feature1B04SpecialKeys::encode(const IFeature1B04SpecialKeys::Reporting& r) {
  // Diverted is bit 0x01 and persist is bit 0x02, so setting both gives 0x03.
  const Byte flags = static_cast<Byte>((r.diverted ? kDiverted : 0) | (r.persist ? kPersist : 0));
  // Control 0x0052, diverted and persisted, remapped to 0x0053, packs as 0x00, 0x52, 0x03, 0x00,
  // 0x53.
  return {shapes::hi(r.control), shapes::lo(r.control), flags, shapes::hi(r.remap), shapes::lo(r.remap)};
}

IFeature1B04SpecialKeys::Reporting Feature1B04SpecialKeys::decode(const Bytes& b) {
  // Reads b[0] to b[4]. onUnexpectedResponse checks for kReportingSize bytes before calling, and
  // GetCtrlIdReporting passes that size to read_value.
  return {shapes::be16(b, 0), (b[2] & kDiverted) != 0, (b[2] & kPersist) != 0, shapes::be16(b, 3)};
}

DOVOD_FEATURE_UNIT(1B04, Feature1B04SpecialKeys)

Feature1B04SpecialKeys::Feature1B04SpecialKeys(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)),
      reporting_(*this,
                 {kTag, "dovod::Feature1B04SpecialKeys::SetCtrlIdReporting", "Feature 0x1B04 caching pending change"},
                 [this](const Reporting& r) { return SetCtrlIdReportingNow(r); }) {}

bool Feature1B04SpecialKeys::GetCount(unsigned* count) { return key_controls::get_count(*this, count); }

bool Feature1B04SpecialKeys::GetCtrlIdInfo(Byte index, CtrlIdInfo* info) {
  return key_controls::get_ctrl_id_info(*this, index, info);
}

bool Feature1B04SpecialKeys::GetCtrlIdReporting(std::uint16_t control, Reporting* reporting) {
  return shapes::read_value(*this, kGetCtrlIdReporting, {shapes::hi(control), shapes::lo(control)}, kReportingSize,
                            [&](const Bytes& r) {
                              if (reporting) *reporting = decode(r);
                            });
}

bool Feature1B04SpecialKeys::SetCtrlIdReportingNow(const Reporting& reporting) {
  return shapes::write_setting(*this, {kTag, "dovod::Feature1B04SpecialKeys::SetCtrlIdReportingNow", false},
                               kSetCtrlIdReporting, encode(reporting));
}

bool Feature1B04SpecialKeys::SetCtrlIdReporting(const Reporting& reporting) { return reporting_.set(reporting); }

bool Feature1B04SpecialKeys::process_pending_changes(bool device_configured) {
  // The flag is only logged, as 1 or 0; the replay that follows runs the same either way.
  xLog(kTag, LOG_INFO, "dovod::Feature1B04SpecialKeys::process_pending_changes",
       "Feature1B04SpecialKeys::process_pending_changes(device_configured = %d)", device_configured ? 1 : 0);
  return reporting_.replay();
}

void Feature1B04SpecialKeys::onFeatureReport(int function, const Bytes& payload) {
  if (function == key_controls::kKeyNotification) {
    std::vector<unsigned> controls;
    // A key payload that decode_pressed rejects ends the call with no callback.
    if (!key_controls::decode_pressed(payload, &controls)) return;
    Producer<IFeature1B04SpecialKeys::KeyReport>::produce(
        [controls](IFeature1B04SpecialKeys::KeyReport* s) { s->onKeyChange(controls); },
        "Feature1B04SpecialKeys::KeyReport::onKeyChange");
  } else if (function == kRawXYNotification && payload.size() >= kRawXYSize) {
    // Reached only for kRawXYNotification with at least kRawXYSize bytes. The signed 16-bit deltas
    // widen to int, so bytes 0xFF, 0xF6 become dx = -10.
    const int dx = shapes::be16s(payload, 0);
    const int dy = shapes::be16s(payload, 2);
    Producer<IFeature1B04SpecialKeys::RawXYReport>::produce(
        [dx, dy](IFeature1B04SpecialKeys::RawXYReport* s) { s->onRawXY(dx, dy); },
        "Feature1B04SpecialKeys::RawXYReport::onRawXY");
  }
}

void Feature1B04SpecialKeys::onUnexpectedResponse(unsigned function, unsigned swid, const Bytes& payload) {
  // Only set-function responses with all five bytes are forwarded; anything else is dropped.
  if (function != kSetCtrlIdReporting || payload.size() < kReportingSize) return;
  const Reporting r = decode(payload);
  // The decoded copy carries every field, so OnKeyDiverted receives the control, both flags and
  // the remap target along with the swid.
  Producer<IFeature1B04SpecialKeys::KeyReport>::produce(
      [swid, r](IFeature1B04SpecialKeys::KeyReport* s) {
        s->OnKeyDiverted(swid, r.control, r.diverted, r.persist, r.remap);
      },
      "Feature1B04SpecialKeys::KeyReport::OnKeyDiverted");
}

}  // namespace dovod
