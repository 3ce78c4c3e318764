#pragma once
// The value a GATT protocol characteristic takes for one report, the same on every platform's GATT
// transport: the report without its report id and device index; a fixed-length characteristic always
// takes the bytes of a whole long report of `report_length`, a variable-length one the content only,
// without the trailing zeros that pad it (one byte stays).

#include <cstddef>

#include "dovod/Types.h"

namespace dovod {

inline Bytes gatt_value_of(const Bytes& report, bool fixed_length, std::size_t report_length) {
  Bytes value(report.begin() + 2, report.end());
  if (fixed_length) {
    value.resize(report_length - 2, 0);
    return value;
  }
  while (value.size() > 1 && value.back() == 0) value.pop_back();
  if (value.empty()) value.push_back(0);
  return value;
}

}  // namespace dovod
