#pragma once

#include "dovod/IFeature2201AdjustableDPI.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature2201AdjustableDPI : public Feature, public IFeature2201AdjustableDPI {
 public:
  static constexpr int kId = 0x2201;

  Feature2201AdjustableDPI(Byte index, std::weak_ptr<IDevice> device);

  bool GetSensorCount(unsigned* count) override;
  bool GetSensorDPIList(Byte sensor, std::vector<std::uint16_t>* dpis) override;
  bool GetSensorDPI(Byte sensor, std::uint16_t* dpi) override;
  bool GetDefaultDPI(Byte sensor, std::uint16_t* dpi) override;
  bool SetSensorDPI(Byte sensor, std::uint16_t dpi) override;
  bool IsSensorDPISupported(Byte sensor, std::uint16_t dpi, bool* supported) override;

 private:
  bool read_dpi(int function, Byte sensor, std::uint16_t* dpi);
};

}  // namespace dovod
