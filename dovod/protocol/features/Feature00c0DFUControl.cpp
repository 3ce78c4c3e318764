/*
 * Puts the device into DFU mode by sending the DFU magic bytes. It also turns function-1
 * unexpected responses into ConfigReport events that carry a 16-bit value. A subscription asking
 * for RunLoop delivery is acknowledged without being registered, so only other delivery modes
 * reach the base Producer.
 */
#include "protocol/features/Feature00c0DFUControl.h"

#include "dovod/xLog.h"
#include "protocol/features/DfuMagic.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(00c0, Feature00c0DFUControl)

Feature00c0DFUControl::Feature00c0DFUControl(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature00c0DFUControl::EnterDfuMode() {
  Bytes reply;
  // The whole of kDfuMagic is sent as the parameters, and the reply bytes are not examined.
  return sendFeatureCommand(kEnterDfuMode, Bytes(std::begin(kDfuMagic), std::end(kDfuMagic)), reply, 0);
}

bool Feature00c0DFUControl::subscribe(Subscriber<IFeature00c0DFUControl::ConfigReport>* s, int delivery) {
  // Returns true without calling the base subscribe, so the caller sees success.
  if (delivery == RunLoop) return true;
  return Producer<IFeature00c0DFUControl::ConfigReport>::subscribe(s, delivery);
}

void Feature00c0DFUControl::onUnexpectedResponse(unsigned function, unsigned swid, const Bytes& payload) {
  xLog(kTag, LOG_INFO, "dovod::Feature00c0DFUControl::onUnexpectedResponse",
       "Feature00c0DFUControl::onUnexpectedResponse(func=%d, swid=0x%x)", static_cast<int>(function), swid);
  if (function != kConfigReportFunction || payload.size() < 2) return;
  // High byte first: a payload of 0x01 0x02 gives 0x0102, and later bytes are ignored.
  const auto value = static_cast<unsigned short>(payload[0] << 8 | payload[1]);
  Producer<IFeature00c0DFUControl::ConfigReport>::produce(
      [swid, value](IFeature00c0DFUControl::ConfigReport* s) { s->onConfigReport(swid, value); },
      "Feature00c0DFUControl::ConfigReport::onConfigReport");
}

}  // namespace dovod
