/*
 * Reads whether DFU control is enabled, and sets it with a seven-byte command sent through the
 * asynchronous path. Both methods record ErrorCode::Mismatch as the last error whenever their send
 * fails. Unexpected responses are only logged.
 */
#include "protocol/features/Feature00c2DFUControl.h"

#include "dovod/LastError.h"
#include "dovod/xLog.h"
#include "protocol/features/DfuMagic.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(00c2, Feature00c2DFUControl)

Feature00c2DFUControl::Feature00c2DFUControl(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature00c2DFUControl::GetDfuControl(bool* enabled) {
  Bytes reply;
  if (!sendFeatureCommand(kGetDfuControl, {}, reply, 0)) {
    set_last_error(ErrorCode::Mismatch);
    return false;
  }
  // Three bytes are needed because the flag is bit 0 of reply[2], so 0x03 reads as enabled and
  // 0x02 as disabled. A null output still runs the query.
  if (reply.size() < 3) {
    set_last_error(ErrorCode::CommandResponseTooShort);
    return false;
  }
  if (enabled) *enabled = (reply[2] & 0x01) != 0;
  return true;
}

bool Feature00c2DFUControl::SetDfuControl(unsigned char enable, unsigned char param) {
  // Uses the same seven-byte layout as the 0x00C1 setter, with the third and fourth bytes fixed at
  // zero.
  const Bytes params{enable, param, 0x00, 0x00, kDfuMagic[0], kDfuMagic[1], kDfuMagic[2]};
  // No reply is read here, so success means only that sendFeatureCommandAsync returned true.
  if (!sendFeatureCommandAsync(kSetDfuControl, params)) {
    set_last_error(ErrorCode::Mismatch);
    return false;
  }
  return true;
}

void Feature00c2DFUControl::onUnexpectedResponse(unsigned function, unsigned swid, const Bytes&) {
  xLog(kTag, LOG_INFO, "dovod::Feature00c2DFUControl::onUnexpectedResponse",
       "Feature00c2DFUControl::onUnexpectedResponse(func=%d, swid=0x%x)", static_cast<int>(function), swid);
}

}  // namespace dovod
