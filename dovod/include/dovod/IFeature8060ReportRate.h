#pragma once
// Feature 0x8060: how often the device reports, as an interval in milliseconds.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include "dovod/Types.h"

namespace dovod {

class IFeature8060ReportRate {
 public:
  virtual ~IFeature8060ReportRate() = default;
  // Function 0: the intervals the device offers, bit i set for i + 1 milliseconds.
  virtual bool GetReportRateList(Byte* intervals) = 0;
  // Function 1.
  virtual bool GetReportRate(Byte* interval_ms) = 0;
  // Function 2.
  virtual bool SetReportRate(Byte interval_ms) = 0;
};

}  // namespace dovod
