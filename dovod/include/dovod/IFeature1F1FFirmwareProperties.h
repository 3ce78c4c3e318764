#pragma once
// Feature 0x1F1F: values that the firmware keeps (calibrations, serial numbers, tuning), listed by
// the device, each read and written in chunks of up to 12 bytes; GetProperties gives an object per
// property (IFeature1F1FFirmwareProperty) that reads and writes it whole and tells of its changes.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include <cstdint>
#include <memory>
#include <vector>

#include "dovod/IFeature1F1FFirmwareProperty.h"
#include "dovod/Types.h"

namespace dovod {

class IFeature1F1FFirmwareProperties {
 public:
  struct PropertyInfo {
    Byte property_id = 0;
    Byte flags = 0;           // IFeature1F1FFirmwareProperty::kReadable ...
    std::uint16_t size = 0;   // bytes
  };

  class Report {
   public:
    virtual ~Report() = default;
    // The device changed property `property_id` (its object, if listed, tells its own
    // subscribers too). Produced on the device's read thread.
    virtual void onPropertyChanged(unsigned property_id) {}
  };

  virtual ~IFeature1F1FFirmwareProperties() = default;
  // Function 0.
  virtual bool GetCount(Byte* count) = 0;
  // Function 1: the property at `index` (0 to count - 1).
  virtual bool GetPropertyInfo(Byte index, PropertyInfo* info) = 0;
  // Function 2: the value's bytes from `offset` on (at most 12).
  virtual bool ReadProperty(Byte property_id, std::uint16_t offset, Bytes* chunk) = 0;
  // Function 3: at most 12 bytes at `offset`.
  virtual bool WriteProperty(Byte property_id, std::uint16_t offset, const Bytes& chunk) = 0;
  // Function 4: whether the device tells of the property's changes.
  virtual bool SetNotification(Byte property_id, bool enabled) = 0;
  // Function 5: the property back to its factory value.
  virtual bool ResetProperty(Byte property_id) = 0;
  // Function 6: the values written take effect.
  virtual bool CommitProperties() = 0;
  // Functions 0 and 1 for each property: an object per property, kept by the feature (a second
  // call lists them again, with new objects).
  virtual bool GetProperties(std::vector<std::shared_ptr<IFeature1F1FFirmwareProperty>>* properties) = 0;
  // The object of the last GetProperties for `property_id`; empty when it listed none.
  virtual std::shared_ptr<IFeature1F1FFirmwareProperty> GetProperty(Byte property_id) = 0;
};

}  // namespace dovod
