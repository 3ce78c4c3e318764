#pragma once

#include "dovod/IFeature8310Equalizer.h"
#include "protocol/Feature.h"
#include "protocol/features/OwnVersion.h"

namespace dovod {

class Feature8310Equalizer : public Feature, public IFeature8310Equalizer {
 public:
  static constexpr int kId = 0x8310;

  Feature8310Equalizer(Byte index, std::weak_ptr<IDevice> device);

  int feature_version() override;

  bool getEQInfo(Byte* band_count, Byte* range_db, Byte* capabilities) override;
  bool getFrequencies(Byte first, std::vector<std::uint16_t>* frequencies) override;
  bool getEQSetting(std::vector<std::int8_t>* gains) override;
  bool setEQSetting(const std::vector<std::int8_t>& gains, bool persist) override;
  bool getPreset(Byte* preset) override;
  bool setPreset(Byte preset) override;

 private:
  OwnVersion version_;
};

}  // namespace dovod
