/*
 * Declares the 0x1B00 special keys feature, which reads control info and publishes key changes but
 * has no call to change how a control reports.
 */
#pragma once

#include "dovod/IFeature1B00SpecialKeys.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature1B00SpecialKeys : public Feature,
                               public IFeature1B00SpecialKeys,
                               public Producer<IFeature1B00SpecialKeys::KeyReport> {
 public:
  static constexpr int kId = 0x1B00;

  Feature1B00SpecialKeys(Byte index, std::weak_ptr<IDevice> device);

  bool GetCount(unsigned* count) override;
  bool GetCtrlIdInfo(Byte index, CtrlIdInfo* info) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;
};

}  // namespace dovod
