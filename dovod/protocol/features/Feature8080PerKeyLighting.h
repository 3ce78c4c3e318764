/*
 * Declares the 0x8080 per-key lighting feature, a Feature that implements
 * IFeature8080PerKeyLighting by sending the function numbers below. It declares no report handler.
 */
#pragma once

#include "dovod/IFeature8080PerKeyLighting.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature8080PerKeyLighting : public Feature, public IFeature8080PerKeyLighting {
 public:
  static constexpr int kId = 0x8080;

  Feature8080PerKeyLighting(Byte index, std::weak_ptr<IDevice> device);

  bool GetInfo(Byte* key_count, Byte* flags) override;
  bool SetKeyColors(const std::vector<KeyColor>& colors) override;
  bool SetRangeColor(Byte first, Byte last, Byte red, Byte green, Byte blue) override;
  bool FrameEnd(bool persist) override;
  bool SetAllKeysColor(Byte red, Byte green, Byte blue) override;

 private:
  static constexpr int kGetInfo = 0;
  static constexpr int kSetKeyColors = 1;
  // There is no constant for function 2; the numbering jumps from 1 to 3.
  static constexpr int kSetRangeColor = 3;
  static constexpr int kFrameEnd = 4;
  static constexpr int kSetAllKeysColor = 5;
};

}  // namespace dovod
