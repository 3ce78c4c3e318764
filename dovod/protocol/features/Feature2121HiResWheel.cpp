/*
 * Serves feature 0x2121: requests for wheel capability, mode and ratchet switch state, plus
 * decoding of three kinds of device traffic. Movement and ratchet-switch reports go to separate
 * Producer streams chosen by report function. Unexpected replies to the set-mode function go to a
 * SettingChange stream.
 */
#include "protocol/features/Feature2121HiResWheel.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(2121, Feature2121HiResWheel)

Feature2121HiResWheel::Feature2121HiResWheel(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature2121HiResWheel::GetWheelCapability(Byte* multiplier, Byte* flags) {
  return shapes::read_value(*this, kGetWheelCapability, {}, 2, [&](const Bytes& r) {
    if (multiplier) *multiplier = r[0];
    if (flags) *flags = r[1];
  });
}

bool Feature2121HiResWheel::GetWheelMode(Byte* mode) {
  return shapes::read_value(*this, kGetWheelMode, {}, 1, [&](const Bytes& r) {
    if (mode) *mode = r[0];
  });
}

bool Feature2121HiResWheel::SetWheelMode(Byte mode) {
  return shapes::write_setting(*this, {kTag, "dovod::Feature2121HiResWheel::SetWheelMode", false}, kSetWheelMode,
                               {mode});
}

bool Feature2121HiResWheel::GetRatchetSwitchState(bool* ratchet) {
  return shapes::read_value(*this, kGetRatchetSwitchState, {}, 1, [&](const Bytes& r) {
    // Only bit 0 of the reply is used; the other bits are ignored.
    if (ratchet) *ratchet = (r[0] & 0x01) != 0;
  });
}

void Feature2121HiResWheel::onFeatureReport(int function, const Bytes& payload) {
  // Five bytes are needed, and byte 0 packs the period count and a resolution bit. For a byte 0 of
  // 0x13, the mask 0x10 gives high resolution and the mask 0x0F gives 3 periods.
  if (function == kMovementNotification && payload.size() >= kMovementSize) {
    const bool high_resolution = (payload[0] & kMovementHighResolution) != 0;
    const unsigned periods = payload[0] & kPeriodsMask;
    // Signed 16-bit vertical and horizontal amounts from bytes 1–2 and 3–4.
    const int vertical = shapes::be16s(payload, 1);
    const int horizontal = shapes::be16s(payload, 3);
    Producer<IFeature2121HiResWheel::Report>::produce(
        [=](IFeature2121HiResWheel::Report* s) { s->onWheelMovement(high_resolution, periods, vertical, horizontal); },
        "Feature2121HiResWheel::Report::onWheelMovement");
  } else if (function == kRatchetNotification && !payload.empty()) {
    const bool ratchet = (payload[0] & 0x01) != 0;
    Producer<IFeature2121HiResWheel::RatchetSwitch>::produce(
        [ratchet](IFeature2121HiResWheel::RatchetSwitch* s) { s->onRatchetSwitch(ratchet); },
        "Feature2121HiResWheel::RatchetSwitch::onRatchetSwitch");
  }
}

void Feature2121HiResWheel::onUnexpectedResponse(unsigned function, unsigned swid, const Bytes& payload) {
  // Needs the mode, multiplier and ratchet-count bytes; shorter replies and replies to other
  // functions are ignored.
  if (function != kSetWheelMode || payload.size() < kSetReplySize) return;
  const Byte mode = payload[0];
  const unsigned multiplier = payload[1];
  const unsigned ratchets = payload[2];
  Producer<IFeature2121HiResWheel::SettingChange>::produce(
      [=](IFeature2121HiResWheel::SettingChange* s) {
        // Each of the three flags is byte 0 masked with one interface constant.
        s->onSettingChange(swid, mode & kDiverted, mode & kHighResolution, mode & kInverted, multiplier, ratchets);
      },
      "Feature2121HiResWheel::SettingChange::onSettingChange");
}

}  // namespace dovod
