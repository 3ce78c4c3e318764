/*
 * Declares the device name and type feature (id 0x0005), which keeps the whole name once it has
 * been read.
 */
#pragma once

#include "dovod/IFeature0005DeviceNameType.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature0005DeviceNameType : public Feature, public IFeature0005DeviceNameType {
 public:
  static constexpr int kId = 0x0005;

  Feature0005DeviceNameType(Byte index, std::weak_ptr<IDevice> device);

  bool GetCount(int* count) override;
  bool GetDeviceName(std::string* name) override;
  bool GetDeviceNameChunk(int charIndex, Bytes* chunk) override;
  bool GetDeviceType(int* type) override;
  bool GetDeviceType(char* type) override;

 private:
  static constexpr const char* kTag = "Feature0005DeviceNameType";
  static constexpr int kGetCount = 0;
  static constexpr int kGetDeviceName = 1;
  static constexpr int kGetDeviceType = 2;
  static constexpr int kCacheable = 1;

  bool read_type(Byte& type);

  // Set only after a full name has been read and trimmed, so name_ is complete whenever this is
  // true.
  bool haveName_ = false;
  std::string name_;
};

}  // namespace dovod
