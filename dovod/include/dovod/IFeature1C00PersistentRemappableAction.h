#pragma once
// Feature 0x1C00: actions stored in the device for its controls, which stay after a restart.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include <cstdint>

#include "dovod/Types.h"

namespace dovod {

class IFeature1C00PersistentRemappableAction {
 public:
  virtual ~IFeature1C00PersistentRemappableAction() = default;
  // Function 0: how many controls can be remapped.
  virtual bool GetCount(unsigned* count) = 0;
  // Function 1.
  virtual bool GetCapabilities(Byte* capabilities) = 0;
  // Function 2: the control at `index` (0 to count - 1).
  virtual bool GetControlId(Byte index, std::uint16_t* control) = 0;
  // Function 3: the action stored for `control`.
  virtual bool GetMapping(std::uint16_t control, std::uint16_t* action) = 0;
  // Function 4.
  virtual bool SetMapping(std::uint16_t control, std::uint16_t action) = 0;
  // Function 5: back to the control's own action.
  virtual bool ResetMapping(std::uint16_t control) = 0;
  // Function 6: every control back to its own action.
  virtual bool ResetAllMappings() = 0;
};

}  // namespace dovod
