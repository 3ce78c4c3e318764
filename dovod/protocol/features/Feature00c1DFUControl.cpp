/*
 * Reads and sets a DFU-control state with two synchronous commands. The setter always appends the
 * first three bytes of kDfuMagic to the four caller bytes. Unexpected responses are only logged.
 */
#include "protocol/features/Feature00c1DFUControl.h"

#include "dovod/LastError.h"
#include "dovod/xLog.h"
#include "protocol/features/DfuMagic.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(00c1, Feature00c1DFUControl)

Feature00c1DFUControl::Feature00c1DFUControl(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature00c1DFUControl::GetDfuControl(int* value) {
  // A null output fails before anything is sent, and no last error is set.
  if (!value) return false;
  Bytes reply;
  if (!sendFeatureCommand(kGetDfuControl, {}, reply, 0)) return false;
  // Two bytes are required because the value is taken from reply[1]; reply[0] is not read.
  if (reply.size() < 2) {
    set_last_error(ErrorCode::CommandResponseTooShort);
    return false;
  }
  *value = reply[1];
  return true;
}

bool Feature00c1DFUControl::SetDfuControl(unsigned char enable, unsigned char param1, unsigned char param2,
                                          unsigned char param3) {
  // Seven bytes: enable, param1, param2, param3, then kDfuMagic[0] to kDfuMagic[2].
  const Bytes params{enable, param1, param2, param3, kDfuMagic[0], kDfuMagic[1], kDfuMagic[2]};
  Bytes reply;
  return sendFeatureCommand(kSetDfuControl, params, reply, 0);
}

void Feature00c1DFUControl::onUnexpectedResponse(unsigned function, unsigned swid, const Bytes&) {
  xLog(kTag, LOG_INFO, "dovod::Feature00c1DFUControl::onUnexpectedResponse",
       "Feature00c1DFUControl::onUnexpectedResponse(func=%d, swid=0x%x)", static_cast<int>(function), swid);
}

}  // namespace dovod
