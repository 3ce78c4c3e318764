/*
 * Drives the 0x8123 force feedback feature. An effect is downloaded as raw bytes, and the device
 * answers with the slot it was given; SetEffectState and DestroyEffect later name that slot. The
 * aperture travels as a 16-bit value, high byte first. Expired-effect notifications arrive as a
 * list of one-byte slots and go to ForceNotification listeners.
 */
#include "protocol/features/Feature8123ForceFeedback.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(8123, Feature8123ForceFeedback)

Feature8123ForceFeedback::Feature8123ForceFeedback(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature8123ForceFeedback::GetInfo(Byte* slot_count, Byte* flags) {
  return shapes::read_value(*this, kGetInfo, {}, 2, [&](const Bytes& r) {
    if (slot_count) *slot_count = r[0];
    if (flags) *flags = r[1];
  });
}

bool Feature8123ForceFeedback::ResetAll() { return shapes::write_value(*this, kResetAll, {}); }

bool Feature8123ForceFeedback::DownloadEffect(const Bytes& effect, Byte* slot) {
  // Sent as a read, not a write: the effect bytes are the parameters, and the first reply byte is
  // the slot number to keep for later calls.
  return shapes::read_value(*this, kDownloadEffect, effect, 1, [&](const Bytes& r) {
    if (slot) *slot = r[0];
  });
}

bool Feature8123ForceFeedback::SetEffectState(Byte slot, Byte state) {
  return shapes::write_value(*this, kSetEffectState, {slot, state});
}

bool Feature8123ForceFeedback::DestroyEffect(Byte slot) { return shapes::write_value(*this, kDestroyEffect, {slot}); }

bool Feature8123ForceFeedback::GetAperture(std::uint16_t* degrees) {
  return shapes::read_value(*this, kGetAperture, {}, 2, [&](const Bytes& r) {
    if (degrees) *degrees = shapes::be16(r, 0);
  });
}

bool Feature8123ForceFeedback::SetAperture(std::uint16_t degrees) {
  // Example: 900 degrees is sent as {0x03, 0x84}.
  return shapes::write_value(*this, kSetAperture, {shapes::hi(degrees), shapes::lo(degrees)});
}

bool Feature8123ForceFeedback::GetGlobalGains(Byte* gain, Byte* boost) {
  return shapes::read_value(*this, kGetGlobalGains, {}, 2, [&](const Bytes& r) {
    if (gain) *gain = r[0];
    if (boost) *boost = r[1];
  });
}

void Feature8123ForceFeedback::onFeatureReport(int function, const Bytes& payload) {
  std::vector<unsigned> slots;
  // Each payload byte from offset 0 is one slot number, widened to unsigned. A report with another
  // number, or a failed decode, calls no listener.
  if (function != kExpiredNotification ||
      !shapes::decode_list(payload, 0, 1, &slots, [](const Bytes& b, std::size_t at) { return unsigned{b[at]}; })) {
    return;
  }
  // The slots are captured by copy for the callback.
  Producer<IFeature8123ForceFeedback::ForceNotification>::produce(
      [slots](IFeature8123ForceFeedback::ForceNotification* s) { s->onExpiredForces(slots); },
      "Feature8123ForceFeedback::ForceNotification::onExpiredForces");
}

}  // namespace dovod
