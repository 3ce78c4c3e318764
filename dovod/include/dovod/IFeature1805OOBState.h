#pragma once
// Feature 0x1805: puts the device back into its out-of-box state.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

namespace dovod {

class IFeature1805OOBState {
 public:
  virtual ~IFeature1805OOBState() = default;
  // Function 0; true once the device acknowledged.
  virtual bool SetOobState() = 0;
};

}  // namespace dovod
