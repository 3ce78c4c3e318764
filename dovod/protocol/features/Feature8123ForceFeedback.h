/*
 * Declares the 0x8123 force feedback feature. Unlike the other features here, it produces
 * ForceNotification events rather than a Report.
 */
#pragma once

#include "dovod/IFeature8123ForceFeedback.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature8123ForceFeedback : public Feature,
                                 public IFeature8123ForceFeedback,
                                 public Producer<IFeature8123ForceFeedback::ForceNotification> {
 public:
  static constexpr int kId = 0x8123;

  Feature8123ForceFeedback(Byte index, std::weak_ptr<IDevice> device);

  bool GetInfo(Byte* slot_count, Byte* flags) override;
  bool ResetAll() override;
  bool DownloadEffect(const Bytes& effect, Byte* slot) override;
  bool SetEffectState(Byte slot, Byte state) override;
  bool DestroyEffect(Byte slot) override;
  bool GetAperture(std::uint16_t* degrees) override;
  bool SetAperture(std::uint16_t degrees) override;
  bool GetGlobalGains(Byte* gain, Byte* boost) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;

 private:
  static constexpr int kGetInfo = 0;
  static constexpr int kResetAll = 1;
  // There is no constant for function 2; the numbering goes from 1 to 3.
  static constexpr int kDownloadEffect = 3;
  static constexpr int kSetEffectState = 4;
  static constexpr int kDestroyEffect = 5;
  static constexpr int kGetAperture = 6;
  static constexpr int kSetAperture = 7;
  static constexpr int kGetGlobalGains = 8;
  // A report number, counted apart from the command numbers.
  static constexpr int kExpiredNotification = 0;
};

}  // namespace dovod
