#pragma once
// Feature 0x2205: the factor by which the device scales pointer motion, as a 16-bit value.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include <cstdint>

namespace dovod {

class IFeature2205PointerMotionScaling {
 public:
  virtual ~IFeature2205PointerMotionScaling() = default;
  // Function 0.
  virtual bool GetPointerScalingValue(std::uint16_t* value) = 0;
  // Function 1, at once (no caching form); also tells the device once that this host configured it.
  virtual bool SetPointerScalingValue(std::uint16_t value) = 0;
};

}  // namespace dovod
