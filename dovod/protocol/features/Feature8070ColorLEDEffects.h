/*
 * Declares the feature class for id 0x8070, which is three things at once. It is a Feature, which
 * supplies the command channel. It implements the IFeature8070ColorLEDEffects interface that
 * callers use. It is also a Producer of that interface's Report, so device reports handled in
 * onFeatureReport can reach listeners. The public calls map onto the private function numbers
 * below, and the calls that act on one zone take the zone byte first.
 */
#pragma once

#include "dovod/IFeature8070ColorLEDEffects.h"
#include "protocol/Feature.h"
#include "protocol/features/OwnVersion.h"

namespace dovod {

class Feature8070ColorLEDEffects : public Feature,
                                   public IFeature8070ColorLEDEffects,
                                   public Producer<IFeature8070ColorLEDEffects::Report> {
 public:
  static constexpr int kId = 0x8070;

  Feature8070ColorLEDEffects(Byte index, std::weak_ptr<IDevice> device);

  int feature_version() override;

  bool GetNvConfig(Byte* flags) override;
  bool SetNvConfig(Byte flags) override;
  bool GetInfo(Byte* zone_count, std::uint16_t* nv_capabilities) override;
  bool GetZoneInfo(Byte zone, std::uint16_t* location, Byte* effect_count) override;
  bool GetZoneEffectInfo(Byte zone, Byte effect, EffectInfo* info) override;
  bool SetZoneEffect(Byte zone, Byte effect, const Bytes& params, bool persist) override;
  bool GetZoneEffect(Byte zone, Byte* effect, Bytes* params) override;
  bool GetSWControl(Byte* mode, Byte* flags) override;
  bool SetSWControl(Byte mode, Byte flags) override;
  bool GetEffectSyncCorrection(std::int16_t* correction_ms) override;
  bool SetEffectSyncCorrection(std::int16_t correction_ms) override;
  bool RequestEffectSync() override;
  bool GetZoneBrightness(Byte zone, Byte* brightness) override;
  bool SetZoneBrightness(Byte zone, Byte brightness) override;
  bool GetZoneColor(Byte zone, Byte* red, Byte* green, Byte* blue) override;
  bool SetZoneColor(Byte zone, Byte red, Byte green, Byte blue) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;

 private:
  static constexpr int kGetInfo = 0;
  static constexpr int kGetZoneInfo = 1;
  static constexpr int kGetZoneEffectInfo = 2;
  static constexpr int kSetZoneEffect = 3;
  // GetNvConfig and SetNvConfig have only this one function number between them. kNvRead and
  // kNvWrite are the byte values declared beside it.
  static constexpr int kNvConfig = 4;
  static constexpr int kGetZoneEffect = 5;
  static constexpr int kGetSWControl = 6;
  static constexpr int kSetSWControl = 7;
  static constexpr int kGetEffectSyncCorrection = 8;
  static constexpr int kSetEffectSyncCorrection = 9;
  static constexpr int kRequestEffectSync = 10;
  static constexpr int kGetZoneBrightness = 11;
  static constexpr int kSetZoneBrightness = 12;
  static constexpr int kGetZoneColor = 13;
  static constexpr int kSetZoneColor = 14;
  static constexpr Byte kNvRead = 0;
  static constexpr Byte kNvWrite = 1;
  // Report numbers are counted apart from command numbers, so this 0 does not clash with kGetInfo.
  static constexpr int kSyncNotification = 0;
  // Replies about a zone echo it in r[0]; an effect's parameters are counted after the effect.
  static constexpr std::size_t kEffectInfoSize = 8;
  static constexpr std::size_t kEffectParamsCountAt = 2;

  // Per-instance version state. Feature8310Equalizer reads its own OwnVersion the same way, with
  // version_.get(*this).
  OwnVersion version_;
};

}  // namespace dovod
