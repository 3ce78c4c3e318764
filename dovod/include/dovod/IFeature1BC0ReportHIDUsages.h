#pragma once
// Feature 0x1BC0: keys reported to the host as HID usages through the feature's notifications
// instead of (or beside) the device's keyboard reports, once the host asks for them.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: the command engine's code.

#include <cstdint>
#include <vector>

#include "dovod/Types.h"

namespace dovod {

class IFeature1BC0ReportHIDUsages {
 public:
  // The usages now pressed on one usage page (at most 6 in one notification).
  struct UsagePackage {
    std::uint16_t page = 0;
    std::vector<std::uint16_t> usages;
  };

  // Which usages the device reports to the host (SetUsageReporting).
  static constexpr Byte kKeyboardUsages = 0x01;
  static constexpr Byte kConsumerUsages = 0x02;

  class Report {
   public:
    virtual ~Report() = default;
    // The pressed usages changed (an empty list: all released). Produced on the device's read
    // thread.
    virtual void OnUsageEvent(UsagePackage package) {}
  };

  virtual ~IFeature1BC0ReportHIDUsages() = default;
  // Function 2: the mask of usage kinds that are reported to the host from now on.
  virtual bool SetUsageReporting(Byte kinds) = 0;
  // SetUsageReporting with every kind.
  virtual bool EnableUsageReporting() = 0;
  // SetUsageReporting with none.
  virtual bool DisableUsageReporting() = 0;
};

}  // namespace dovod
