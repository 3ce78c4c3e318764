#pragma once

#include "dovod/IFeature1300LEDControl.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature1300LEDControl : public Feature, public IFeature1300LEDControl {
 public:
  static constexpr int kId = 0x1300;

  Feature1300LEDControl(Byte index, std::weak_ptr<IDevice> device);

  bool GetLEDCount(Byte* count) override;
  bool GetLEDInfo(Byte led, LEDInfo* info) override;
  bool HasSWControl(bool* software) override;
  bool SetSWControl(bool software) override;
  bool GetLEDState(Byte led, LEDState* state) override;
  bool GetLEDStateAdditionalInfo(Byte led, Bytes* info) override;
  bool SetLEDState(Byte led, const LEDState& state) override;
  bool GetNvConfig(Byte* flags) override;
  bool SetNvConfig(Byte flags) override;
};

}  // namespace dovod
