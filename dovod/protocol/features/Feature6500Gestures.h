#pragma once

#include "dovod/IFeature6500Gestures.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature6500Gestures : public Feature, public IFeature6500Gestures, public Producer<IFeature6500Gestures::Report> {
 public:
  static constexpr int kId = 0x6500;

  Feature6500Gestures(Byte index, std::weak_ptr<IDevice> device);

  bool GetGestureCount(Byte* count) override;
  bool GetGestureIDInfo(Byte index, GestureId* id, Byte* flags) override;
  bool IsEnabled(GestureId id, bool* enabled) override;
  bool Enable(GestureId id, bool enabled) override;
  bool SetDiverted(GestureId id, bool diverted) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;

 private:
  static constexpr int kGetGestureCount = 0;
  static constexpr int kGetGestureIDInfo = 1;
  static constexpr int kIsEnabled = 2;
  static constexpr int kEnable = 3;
  static constexpr int kSetDiverted = 4;
  static constexpr int kGestureNotification = 0;
  // A notification: kind, fingers, event type, then the kind's values from byte 3 on.
  static constexpr std::size_t kValuesAt = 3;
  static constexpr Byte kLastEventType = 2;
  static constexpr Byte kLastDirection = 3;

  static Bytes id_bytes(IFeature6500Gestures::GestureId id);
  static Bytes with_flag(IFeature6500Gestures::GestureId id, bool flag);
  // The values of a kind: a count of signed 16-bit numbers, or for a swipe one direction byte.
  static std::size_t values_size(IFeature6500Gestures::Kind kind);
};

}  // namespace dovod
