#pragma once
// Feature 0x1E00: unlocks the features that the device's feature table marks hidden.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

namespace dovod {

class IFeature1E00EnableHiddenFeatures {
 public:
  virtual ~IFeature1E00EnableHiddenFeatures() = default;
  // Function 0.
  virtual bool GetEnableHiddenFeatures(bool* enabled) = 0;
  // Function 1.
  virtual bool SetEnableHiddenFeatures(bool enabled) = 0;
};

}  // namespace dovod
