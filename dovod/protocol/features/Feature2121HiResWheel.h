/*
 * Declares feature 0x2121 for the high-resolution wheel. It has requests for capability, mode and
 * ratchet state, and three Producer streams for movement reports, ratchet-switch reports and
 * setting changes seen in unexpected replies.
 */
#pragma once

#include "dovod/IFeature2121HiResWheel.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature2121HiResWheel : public Feature,
                              public IFeature2121HiResWheel,
                              public Producer<IFeature2121HiResWheel::Report>,
                              public Producer<IFeature2121HiResWheel::RatchetSwitch>,
                              public Producer<IFeature2121HiResWheel::SettingChange> {
 public:
  static constexpr int kId = 0x2121;

  Feature2121HiResWheel(Byte index, std::weak_ptr<IDevice> device);

  bool GetWheelCapability(Byte* multiplier, Byte* flags) override;
  bool GetWheelMode(Byte* mode) override;
  bool SetWheelMode(Byte mode) override;
  bool GetRatchetSwitchState(bool* ratchet) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;
  void onUnexpectedResponse(unsigned function, unsigned swid, const Bytes& payload) override;

 private:
  static constexpr const char* kTag = "Feature2121HiResWheel";
  static constexpr int kGetWheelCapability = 0;
  static constexpr int kGetWheelMode = 1;
  // Unsigned to match the function argument of onUnexpectedResponse, where it is compared.
  static constexpr unsigned kSetWheelMode = 2;
  static constexpr int kGetRatchetSwitchState = 3;
  // Report function numbers, matched only in onFeatureReport, so sharing values with request
  // numbers does not collide.
  static constexpr int kMovementNotification = 0;
  static constexpr int kRatchetNotification = 1;
  static constexpr std::size_t kMovementSize = 5;
  static constexpr std::size_t kSetReplySize = 3;
  // Masks for byte 0 of a movement report: the low four bits are the period count and bit 4 is the
  // resolution flag.
  static constexpr Byte kPeriodsMask = 0x0F;
  static constexpr Byte kMovementHighResolution = 0x10;
};

}  // namespace dovod
