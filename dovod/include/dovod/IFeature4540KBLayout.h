#pragma once
// Feature 0x4540: the keyboard's physical layout, as the device numbers it.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

namespace dovod {

class IFeature4540KBLayout {
 public:
  virtual ~IFeature4540KBLayout() = default;
  // Function 0.
  virtual bool GetKeyboardLayout(unsigned* layout) = 0;
};

}  // namespace dovod
