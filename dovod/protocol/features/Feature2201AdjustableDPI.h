/*
 * Declares feature 0x2201 for per-sensor DPI, with requests to count sensors and to list, read and
 * set DPI values, and a local support check built on the list.
 */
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
  static constexpr int kGetSensorCount = 0;
  static constexpr int kGetSensorDPIList = 1;
  static constexpr int kGetSensorDPI = 2;
  static constexpr int kGetDefaultDPI = 3;
  static constexpr int kSetSensorDPI = 4;
  // Replies echo the sensor in r[0]; the count of the list is r[1].
  static constexpr std::size_t kListCountAt = 1;

  // Shared by GetSensorDPI and GetDefaultDPI, whose replies have the same layout and differ only
  // in function number.
  bool read_dpi(int function, Byte sensor, std::uint16_t* dpi);
};

}  // namespace dovod
