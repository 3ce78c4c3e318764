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
};

}  // namespace dovod
