#pragma once
// Feature 0x1B03: the device's special keys, and whether each one is diverted to the host instead
// of doing its own task. Diversion is a host setting: the caching form keeps it while the device
// is away and writes it again when it comes back.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include <cstdint>
#include <vector>

#include "dovod/CtrlIdInfo.h"
#include "dovod/Types.h"

namespace dovod {

class IFeature1B03SpecialKeys {
 public:
  struct Reporting {
    std::uint16_t control = 0;
    bool diverted = false;
  };

  class KeyReport {
   public:
    virtual ~KeyReport() = default;
    // The diverted controls now pressed (empty when all were released). Produced on the device's
    // read thread.
    virtual void onKeyChange(std::vector<unsigned> controls) {}
    // Another program (software id `swid`) changed the diversion of `control`.
    virtual void OnKeyDiverted(unsigned swid, unsigned control, bool diverted) {}
  };

  virtual ~IFeature1B03SpecialKeys() = default;
  // Function 0: how many controls the device has.
  virtual bool GetCount(unsigned* count) = 0;
  // Function 1: the control at `index` (0 to count - 1).
  virtual bool GetCtrlIdInfo(Byte index, CtrlIdInfo* info) = 0;
  // Function 4: the reporting of `control`.
  virtual bool GetCtrlIdReporting(std::uint16_t control, Reporting* reporting) = 0;
  // Function 5, at once; also tells the device once that this host configured it.
  virtual bool SetCtrlIdReportingNow(const Reporting& reporting) = 0;
  // As SetCtrlIdReportingNow; while the device is not connected the value is cached, LastError
  // cleared and the result true.
  virtual bool SetCtrlIdReporting(const Reporting& reporting) = 0;
};

}  // namespace dovod
