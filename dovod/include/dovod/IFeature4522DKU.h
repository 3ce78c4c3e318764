#pragma once
// Feature 0x4522: switches keys off and on by their HID keyboard usage.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include <vector>

#include "dovod/Types.h"

namespace dovod {

class IFeature4522DKU {
 public:
  virtual ~IFeature4522DKU() = default;
  // Function 0: how many keys can be off at once.
  virtual bool GetCapabilities(Byte* max_keys) = 0;
  // Function 1: switches off the keys with these usages (at most 15).
  virtual bool DisableKeys(const std::vector<Byte>& usages) = 0;
  // Function 2: switches them on again.
  virtual bool EnableKeys(const std::vector<Byte>& usages) = 0;
  // Function 3: switches every key on.
  virtual bool EnableAllKeys() = 0;
};

}  // namespace dovod
