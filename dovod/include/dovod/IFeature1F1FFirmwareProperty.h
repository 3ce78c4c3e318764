#pragma once
// One property of feature 0x1F1F (IFeature1F1FFirmwareProperties::GetProperties makes them): a
// value that the firmware keeps, read and written whole, and a notification when the device
// changes it. A property outlives its feature only as a shell: once the feature is gone, Read and
// Write fail with `ErrorCode::DeviceRemoved` (28).
//
// Read and Write block the calling thread like IFeature::sendFeatureCommand (never a read thread)
// and answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter
// than its layout, `ErrorCode::EmptyNameChunk` (29) when a chunk of a longer value comes back
// empty, the command engine's code otherwise.

#include <cstdint>

#include "dovod/Types.h"

namespace dovod {

class IFeature1F1FFirmwareProperty {
 public:
  static constexpr Byte kReadable = 0x01;
  static constexpr Byte kWritable = 0x02;
  static constexpr Byte kNotifies = 0x04;

  class Notification {
   public:
    virtual ~Notification() = default;
    // The device changed the property's value. Produced on the device's read thread.
    virtual void onPropertyChanged() {}
  };

  virtual ~IFeature1F1FFirmwareProperty() = default;
  // Fixed when the property was listed.
  virtual Byte property_id() = 0;
  virtual Byte flags() = 0;
  virtual std::uint16_t size() = 0;
  // The whole value (size() bytes), through the feature's ReadProperty chunk by chunk.
  virtual bool Read(Bytes* value) = 0;
  // The whole value, through the feature's WriteProperty chunk by chunk.
  virtual bool Write(const Bytes& value) = 0;
};

}  // namespace dovod
