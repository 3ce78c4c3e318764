/*
 * Handles the crown of feature 0x4600: capabilities and mode reads, a mode write, crown events
 * from feature reports, and mode changes seen in onUnexpectedResponse. The read and the response
 * path both decode a mode through decode_mode, so the two-byte mode layout is parsed in one place.
 * Events and mode changes go to CrownEvent consumers through the Producer base.
 */
#include "protocol/features/Feature4600Crown.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

// Byte 0 is the mode and bit 0 of byte 1 the diverted flag, with the other bits ignored; {3, 0x05}
// gives mode 3, diverted true. Callers must supply at least kModeSize bytes.
IFeature4600Crown::CrownMode Feature4600Crown::decode_mode(const Bytes& b) { return {b[0], (b[1] & 0x01) != 0}; }

DOVOD_FEATURE_UNIT(4600, Feature4600Crown)

Feature4600Crown::Feature4600Crown(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature4600Crown::GetCapabilities(Byte* capabilities) {
  return shapes::read_value(*this, kGetCapabilities, {}, 1, [&](const Bytes& r) {
    if (capabilities) *capabilities = r[0];
  });
}

bool Feature4600Crown::GetMode(CrownMode* mode) {
  return shapes::read_value(*this, kGetMode, {}, kModeSize, [&](const Bytes& r) {
    // kModeSize is passed as the expected size so the two bytes decode_mode reads are covered.
    if (mode) *mode = decode_mode(r);
  });
}

bool Feature4600Crown::SetMode(const CrownMode& mode) {
  // Writes mode, then diverted as 0 or 1, the same layout decode_mode reads.
  return shapes::write_setting(*this, {kTag, "dovod::Feature4600Crown::SetMode", false}, kSetMode,
                               {mode.mode, static_cast<Byte>(mode.diverted ? 1 : 0)});
}

void Feature4600Crown::onFeatureReport(int function, const Bytes& payload) {
  // Reports other than index 0 or shorter than kEventSize (5) are ignored.
  if (function != kCrownNotification || payload.size() < kEventSize) return;
  // A flag byte followed by two shapes::be16s fields at offsets 1 and 3 fills CrownEventData.
  const CrownEventData data{payload[0] != 0, shapes::be16s(payload, 1), shapes::be16s(payload, 3)};
  Producer<IFeature4600Crown::CrownEvent>::produce([data](IFeature4600Crown::CrownEvent* s) { s->onCrownEvent(data); },
                                                   "Feature4600Crown::CrownEvent::onCrownEvent");
}

void Feature4600Crown::onUnexpectedResponse(unsigned function, unsigned swid, const Bytes& payload) {
  // The size is checked here because decode_mode reads two bytes without checking.
  if (function != kSetMode || payload.size() < kModeSize) return;
  const CrownMode mode = decode_mode(payload);
  Producer<IFeature4600Crown::CrownEvent>::produce(
      [swid, mode](IFeature4600Crown::CrownEvent* s) { s->onModeChanged(swid, mode); },
      "Feature4600Crown::CrownEvent::onModeChanged");
}

}  // namespace dovod
