#pragma once
// Feature 0x40A0: whether the top row of keys sends its media functions without Fn (first form).
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

namespace dovod {

class IFeature40A0FnInversion {
 public:
  virtual ~IFeature40A0FnInversion() = default;
  // Function 0.
  virtual bool GetFnInversion(bool* inverted) = 0;
  // Function 1.
  virtual bool SetFnInversion(bool inverted) = 0;
};

}  // namespace dovod
