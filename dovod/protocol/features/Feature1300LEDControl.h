/*
 * Declares the 0x1300 LED-control feature: the public LED interface plus the function numbers and
 * reply sizes the .cpp relies on. It has no event producer.
 */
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

 private:
  // Function numbers 0 to 8 follow the order in which the public methods are declared.
  static constexpr int kGetLEDCount = 0;
  static constexpr int kGetLEDInfo = 1;
  static constexpr int kHasSWControl = 2;
  static constexpr int kSetSWControl = 3;
  static constexpr int kGetLEDState = 4;
  static constexpr int kGetLEDStateAdditionalInfo = 5;
  static constexpr int kSetLEDState = 6;
  static constexpr int kGetNvConfig = 7;
  static constexpr int kSetNvConfig = 8;
  // Replies about one LED echo it in r[0].
  static constexpr std::size_t kInfoSize = 5;
  // The LED echo, the mode and two period bytes.
  static constexpr std::size_t kStateSize = 4;
  // The index of the count byte in the additional-info reply, placed after the LED echo.
  static constexpr std::size_t kAdditionalCountAt = 1;
};

}  // namespace dovod
