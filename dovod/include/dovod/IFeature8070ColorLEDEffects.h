#pragma once
// Feature 0x8070: colour lighting effects by zone (a zone is a group of LEDs lit alike): which
// effects each zone offers, which one runs, its colour and brightness, and keeping the effects of
// several devices in step. Its version is asked of the device by the feature itself
// (feature_version()).
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include <cstdint>

#include "dovod/Types.h"

namespace dovod {

class IFeature8070ColorLEDEffects {
 public:
  struct EffectInfo {
    std::uint16_t effect_id = 0;      // what the effect does: 0 off, 1 fixed colour, 2 cycle, ...
    std::uint16_t capabilities = 0;
    std::uint16_t period_ms = 0;      // the effect's default period, 0 for still effects
  };

  class Report {
   public:
    virtual ~Report() = default;
    // The device's effect timing, for keeping other devices in step; the whole notification
    // payload. Produced on the device's read thread.
    virtual void onSyncReport(Bytes sync) {}
  };

  virtual ~IFeature8070ColorLEDEffects() = default;
  // Function 4 with p[0] = 0: bit 0 of `flags` set when effects survive a restart.
  virtual bool GetNvConfig(Byte* flags) = 0;
  // Function 4 with p[0] = 1.
  virtual bool SetNvConfig(Byte flags) = 0;
  // Function 0.
  virtual bool GetInfo(Byte* zone_count, std::uint16_t* nv_capabilities) = 0;
  // Function 1: where zone `zone` sits on the device and how many effects it offers.
  virtual bool GetZoneInfo(Byte zone, std::uint16_t* location, Byte* effect_count) = 0;
  // Function 2: the zone's effect at `effect` (0 to effect_count - 1).
  virtual bool GetZoneEffectInfo(Byte zone, Byte effect, EffectInfo* info) = 0;
  // Function 3: runs `effect` on the zone with its parameters (at most 12 bytes, in the effect's
  // own format); `persist` keeps it after a restart.
  virtual bool SetZoneEffect(Byte zone, Byte effect, const Bytes& params, bool persist) = 0;
  // Function 5: the effect that runs on the zone and its parameters.
  virtual bool GetZoneEffect(Byte zone, Byte* effect, Bytes* params) = 0;
  // Function 6: bit 0 of `mode` set when the host drives the effects.
  virtual bool GetSWControl(Byte* mode, Byte* flags) = 0;
  // Function 7.
  virtual bool SetSWControl(Byte mode, Byte flags) = 0;
  // Function 8: milliseconds added to the device's effect clock.
  virtual bool GetEffectSyncCorrection(std::int16_t* correction_ms) = 0;
  // Function 9.
  virtual bool SetEffectSyncCorrection(std::int16_t correction_ms) = 0;
  // Function 10: asks the device for a sync notification (Report::onSyncReport).
  virtual bool RequestEffectSync() = 0;
  // Function 11: percent.
  virtual bool GetZoneBrightness(Byte zone, Byte* brightness) = 0;
  // Function 12.
  virtual bool SetZoneBrightness(Byte zone, Byte brightness) = 0;
  // Function 13.
  virtual bool GetZoneColor(Byte zone, Byte* red, Byte* green, Byte* blue) = 0;
  // Function 14.
  virtual bool SetZoneColor(Byte zone, Byte red, Byte green, Byte blue) = 0;
};

}  // namespace dovod
