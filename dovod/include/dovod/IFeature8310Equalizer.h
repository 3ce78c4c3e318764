#pragma once
// Feature 0x8310: a headset's equalizer: its bands, their gains in dB and the stored presets. Its
// version is asked of the device by the feature itself (feature_version()).
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include <cstdint>
#include <vector>

#include "dovod/Types.h"

namespace dovod {

class IFeature8310Equalizer {
 public:
  virtual ~IFeature8310Equalizer() = default;
  // Function 0: gains run from -range to +range dB.
  virtual bool getEQInfo(Byte* band_count, Byte* range_db, Byte* capabilities) = 0;
  // Function 1: the centre frequencies in Hz of the bands from `first` on (at most 7 per call).
  virtual bool getFrequencies(Byte first, std::vector<std::uint16_t>* frequencies) = 0;
  // Function 2: each band's gain in dB.
  virtual bool getEQSetting(std::vector<std::int8_t>* gains) = 0;
  // Function 3: at most 14 gains; `persist` keeps them after a restart.
  virtual bool setEQSetting(const std::vector<std::int8_t>& gains, bool persist) = 0;
  // Function 4: the preset in use, 0 for the user's own gains.
  virtual bool getPreset(Byte* preset) = 0;
  // Function 5.
  virtual bool setPreset(Byte preset) = 0;
};

}  // namespace dovod
