#pragma once
// Feature 0x2201: the resolution of each of the device's motion sensors, in dots per inch.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include <cstdint>
#include <vector>

#include "dovod/Types.h"

namespace dovod {

class IFeature2201AdjustableDPI {
 public:
  virtual ~IFeature2201AdjustableDPI() = default;
  // Function 0.
  virtual bool GetSensorCount(unsigned* count) = 0;
  // Function 1: the resolutions the sensor supports, in the device's order.
  virtual bool GetSensorDPIList(Byte sensor, std::vector<std::uint16_t>* dpis) = 0;
  // Function 2.
  virtual bool GetSensorDPI(Byte sensor, std::uint16_t* dpi) = 0;
  // Function 3.
  virtual bool GetDefaultDPI(Byte sensor, std::uint16_t* dpi) = 0;
  // Function 4.
  virtual bool SetSensorDPI(Byte sensor, std::uint16_t dpi) = 0;
  // From GetSensorDPIList (function 1): whether `dpi` is one of the sensor's resolutions.
  virtual bool IsSensorDPISupported(Byte sensor, std::uint16_t dpi, bool* supported) = 0;
};

}  // namespace dovod
