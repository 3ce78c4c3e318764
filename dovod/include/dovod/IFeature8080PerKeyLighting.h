#pragma once
// Feature 0x8080: the colour of each key of a keyboard, set key by key or by ranges and shown when
// a frame ends.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include <vector>

#include "dovod/Types.h"

namespace dovod {

class IFeature8080PerKeyLighting {
 public:
  struct KeyColor {
    Byte key = 0;
    Byte red = 0;
    Byte green = 0;
    Byte blue = 0;
  };

  virtual ~IFeature8080PerKeyLighting() = default;
  // Function 0: how many keys have their own light, and capability flags.
  virtual bool GetInfo(Byte* key_count, Byte* flags) = 0;
  // Function 1: colours of up to 3 keys.
  virtual bool SetKeyColors(const std::vector<KeyColor>& colors) = 0;
  // Function 3: one colour for the keys first to last.
  virtual bool SetRangeColor(Byte first, Byte last, Byte red, Byte green, Byte blue) = 0;
  // Function 4: shows the colours set since the last frame; `persist` keeps them after a restart.
  virtual bool FrameEnd(bool persist) = 0;
  // Function 5: one colour for every key.
  virtual bool SetAllKeysColor(Byte red, Byte green, Byte blue) = 0;
};

}  // namespace dovod
