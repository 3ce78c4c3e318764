/*
 * Declares the 0x8310 equalizer feature. It is a Feature serving IFeature8310Equalizer and keeps
 * an OwnVersion for feature_version. It declares no report handler.
 */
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
  static constexpr int kGetEQInfo = 0;
  static constexpr int kGetFrequencies = 1;
  static constexpr int kGetEQSetting = 2;
  static constexpr int kSetEQSetting = 3;
  static constexpr int kGetPreset = 4;
  static constexpr int kSetPreset = 5;
  // The frequencies' reply echoes the first band in r[0].
  static constexpr std::size_t kFrequencyCountAt = 1;

  // Decoder that getEQSetting uses for each signed gain byte.
  static std::int8_t gain(const Bytes& b, std::size_t at);

  // Per-instance state that feature_version reads with version_.get(*this).
  OwnVersion version_;
};

}  // namespace dovod
