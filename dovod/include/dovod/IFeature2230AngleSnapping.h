#pragma once
// Feature 0x2230: whether the device snaps nearly straight pointer movements to straight lines.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

namespace dovod {

class IFeature2230AngleSnapping {
 public:
  virtual ~IFeature2230AngleSnapping() = default;
  // Function 0.
  virtual bool GetAngleSnapping(bool* enabled) = 0;
  // Function 1.
  virtual bool SetAngleSnapping(bool enabled) = 0;
};

}  // namespace dovod
