/*
 * Serves feature 0x2201, whose per-sensor DPI requests all name the sensor in the first request
 * byte. The list, current and default values are read from the device. IsSensorDPISupported
 * answers locally by reading the full list and looking for an exact match.
 */
#include "protocol/features/Feature2201AdjustableDPI.h"

#include <algorithm>

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(2201, Feature2201AdjustableDPI)

Feature2201AdjustableDPI::Feature2201AdjustableDPI(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature2201AdjustableDPI::GetSensorCount(unsigned* count) {
  return shapes::read_value(*this, kGetSensorCount, {}, 1, [&](const Bytes& r) {
    if (count) *count = r[0];
  });
}

bool Feature2201AdjustableDPI::GetSensorDPIList(Byte sensor, std::vector<std::uint16_t>* dpis) {
  // The count sits at kListCountAt, after the echoed sensor; each entry is a 16-bit value read
  // with shapes::be16.
  return shapes::read_list(*this, kGetSensorDPIList, {sensor}, kListCountAt, 2, dpis, shapes::be16);
}

bool Feature2201AdjustableDPI::read_dpi(int function, Byte sensor, std::uint16_t* dpi) {
  return shapes::read_value(*this, function, {sensor}, 3, [&](const Bytes& r) {
    // Three-byte reply: the echoed sensor in byte 0 and the value in bytes 1 and 2.
    if (dpi) *dpi = shapes::be16(r, 1);
  });
}

bool Feature2201AdjustableDPI::GetSensorDPI(Byte sensor, std::uint16_t* dpi) {
  return read_dpi(kGetSensorDPI, sensor, dpi);
}

bool Feature2201AdjustableDPI::GetDefaultDPI(Byte sensor, std::uint16_t* dpi) {
  return read_dpi(kGetDefaultDPI, sensor, dpi);
}

bool Feature2201AdjustableDPI::SetSensorDPI(Byte sensor, std::uint16_t dpi) {
  return shapes::write_value(*this, kSetSensorDPI, {sensor, shapes::hi(dpi), shapes::lo(dpi)});
}

bool Feature2201AdjustableDPI::IsSensorDPISupported(Byte sensor, std::uint16_t dpi, bool* supported) {
  std::vector<std::uint16_t> dpis;
  if (!GetSensorDPIList(sensor, &dpis)) return false;
  // Exact match only; an empty list gives false, and a failed list read returns false with
  // supported untouched.
  if (supported) *supported = std::find(dpis.begin(), dpis.end(), dpi) != dpis.end();
  return true;
}

}  // namespace dovod
