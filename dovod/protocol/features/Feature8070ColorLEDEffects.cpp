/*
 * Implements the 0x8070 color LED effects feature: per-zone info, effects, brightness and color,
 * plus non-volatile config, software control and effect sync. Most calls are a single read_value
 * or write_value exchange, and zone-scoped replies echo the zone in r[0]. Effect parameters go
 * through the counted and read_headed_list helpers. Sync notifications are forwarded raw to
 * Report::onSyncReport.
 */
#include "protocol/features/Feature8070ColorLEDEffects.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(8070, Feature8070ColorLEDEffects)

Feature8070ColorLEDEffects::Feature8070ColorLEDEffects(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

int Feature8070ColorLEDEffects::feature_version() { return version_.get(*this); }

// One function both reads and writes the NV config; the first parameter byte, kNvRead or kNvWrite,
// selects which.
bool Feature8070ColorLEDEffects::GetNvConfig(Byte* flags) {
  // r[0] echoes the read.
  return shapes::read_value(*this, kNvConfig, {kNvRead}, 2, [&](const Bytes& r) {
    if (flags) *flags = r[1];
  });
}

bool Feature8070ColorLEDEffects::SetNvConfig(Byte flags) {
  return shapes::write_value(*this, kNvConfig, {kNvWrite, flags});
}

bool Feature8070ColorLEDEffects::GetInfo(Byte* zone_count, std::uint16_t* nv_capabilities) {
  return shapes::read_value(*this, kGetInfo, {}, 3, [&](const Bytes& r) {
    if (zone_count) *zone_count = r[0];
    if (nv_capabilities) *nv_capabilities = shapes::be16(r, 1);
  });
}

// Reply: r[0] echoes the zone, r[1..2] holds the location and r[3] the effect count.
bool Feature8070ColorLEDEffects::GetZoneInfo(Byte zone, std::uint16_t* location, Byte* effect_count) {
  return shapes::read_value(*this, kGetZoneInfo, {zone}, 4, [&](const Bytes& r) {
    if (location) *location = shapes::be16(r, 1);
    if (effect_count) *effect_count = r[3];
  });
}

// EffectInfo takes the three 16-bit values at r[2], r[4] and r[6], in that order.
bool Feature8070ColorLEDEffects::GetZoneEffectInfo(Byte zone, Byte effect, EffectInfo* info) {
  // r[0] and r[1] echo the zone and the effect.
  return shapes::read_value(*this, kGetZoneEffectInfo, {zone, effect}, kEffectInfoSize, [&](const Bytes& r) {
    if (info) *info = {shapes::be16(r, 2), shapes::be16(r, 4), shapes::be16(r, 6)};
  });
}

// The header is zone, effect, then 1 to persist or 0 not to; shapes::counted combines it with
// params.
bool Feature8070ColorLEDEffects::SetZoneEffect(Byte zone, Byte effect, const Bytes& params, bool persist) {
  return shapes::write_value(*this, kSetZoneEffect,
                             shapes::counted({zone, effect, static_cast<Byte>(persist ? 1 : 0)}, params));
}

// read_headed_list gets kEffectParamsCountAt, 1 and byte_at to fill params, while the lambda takes
// the effect from r[1] of the same reply.
bool Feature8070ColorLEDEffects::GetZoneEffect(Byte zone, Byte* effect, Bytes* params) {
  // r[0] echoes the zone, r[1] is the effect.
  return shapes::read_headed_list(*this, kGetZoneEffect, {zone}, kEffectParamsCountAt, 1, params, shapes::byte_at,
                                  [&](const Bytes& r) {
                                    if (effect) *effect = r[1];
                                  });
}

bool Feature8070ColorLEDEffects::GetSWControl(Byte* mode, Byte* flags) {
  return shapes::read_value(*this, kGetSWControl, {}, 2, [&](const Bytes& r) {
    if (mode) *mode = r[0];
    if (flags) *flags = r[1];
  });
}

bool Feature8070ColorLEDEffects::SetSWControl(Byte mode, Byte flags) {
  return shapes::write_value(*this, kSetSWControl, {mode, flags});
}

bool Feature8070ColorLEDEffects::GetEffectSyncCorrection(std::int16_t* correction_ms) {
  return shapes::read_value(*this, kGetEffectSyncCorrection, {}, 2, [&](const Bytes& r) {
    if (correction_ms) *correction_ms = shapes::be16s(r, 0);
  });
}

// The cast to uint16_t keeps the two's-complement bits for splitting. For example, -1 becomes
// 0xFFFF and is sent as 0xFF, 0xFF.
bool Feature8070ColorLEDEffects::SetEffectSyncCorrection(std::int16_t correction_ms) {
  const auto bits = static_cast<std::uint16_t>(correction_ms);
  return shapes::write_value(*this, kSetEffectSyncCorrection, {shapes::hi(bits), shapes::lo(bits)});
}

bool Feature8070ColorLEDEffects::RequestEffectSync() { return shapes::write_value(*this, kRequestEffectSync, {}); }

// Reply: r[0] echoes the zone, and r[1] is the brightness.
bool Feature8070ColorLEDEffects::GetZoneBrightness(Byte zone, Byte* brightness) {
  return shapes::read_value(*this, kGetZoneBrightness, {zone}, 2, [&](const Bytes& r) {
    if (brightness) *brightness = r[1];
  });
}

bool Feature8070ColorLEDEffects::SetZoneBrightness(Byte zone, Byte brightness) {
  return shapes::write_value(*this, kSetZoneBrightness, {zone, brightness});
}

// Reply: r[0] echoes the zone, then red, green and blue follow at r[1..3].
bool Feature8070ColorLEDEffects::GetZoneColor(Byte zone, Byte* red, Byte* green, Byte* blue) {
  return shapes::read_value(*this, kGetZoneColor, {zone}, 4, [&](const Bytes& r) {
    if (red) *red = r[1];
    if (green) *green = r[2];
    if (blue) *blue = r[3];
  });
}

// Sent in the same order the getter reads them: zone, red, green, blue.
bool Feature8070ColorLEDEffects::SetZoneColor(Byte zone, Byte red, Byte green, Byte blue) {
  return shapes::write_value(*this, kSetZoneColor, {zone, red, green, blue});
}

// Only the sync notification is handled. Its payload is forwarded whole, without a length check,
// as a copy captured in the callback.
void Feature8070ColorLEDEffects::onFeatureReport(int function, const Bytes& payload) {
  if (function != kSyncNotification) return;
  Producer<IFeature8070ColorLEDEffects::Report>::produce(
      [payload](IFeature8070ColorLEDEffects::Report* s) { s->onSyncReport(payload); },
      "IFeature8070ColorLEDEffects::Report::onSyncReport");
}

}  // namespace dovod
