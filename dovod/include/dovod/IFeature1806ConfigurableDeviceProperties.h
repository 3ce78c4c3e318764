#pragma once
// Feature 0x1806: properties that the maker writes into a device (serial number, model text and
// the like), read and written in chunks.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include "dovod/Types.h"

namespace dovod {

class IFeature1806ConfigurableDeviceProperties {
 public:
  virtual ~IFeature1806ConfigurableDeviceProperties() = default;
  // Function 0: the size in bytes of `property`.
  virtual bool GetPropertyInfo(Byte property, unsigned* size) = 0;
  // Function 2: up to 13 bytes of `property` from `offset`.
  virtual bool ReadProperty(Byte property, Byte offset, Bytes* chunk) = 0;
  // Function 3: writes `chunk` (at most 13 bytes) into `property` at `offset`.
  virtual bool WriteProperty(Byte property, Byte offset, const Bytes& chunk) = 0;
};

}  // namespace dovod
