/*
 * Turns feature 0x1D4B reports into wireless-status events for subscribers. The class sends no
 * requests, and every report is decoded the same way whatever its function number.
 */
#include "protocol/features/Feature1D4BWirelessStatus.h"

#include "dovod/LastError.h"
#include "dovod/xLog.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(1D4B, Feature1D4BWirelessStatus)

Feature1D4BWirelessStatus::Feature1D4BWirelessStatus(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

void Feature1D4BWirelessStatus::onFeatureReport(int function, const Bytes& payload) {
  xLog(kTag, LOG_INFO, "dovod::Feature1D4BWirelessStatus::onFeatureReport", "Feature1D4BWirelessStatus::onFeatureReport");
  // Three status bytes are needed; a shorter report sets CommandResponseTooShort and notifies no
  // one.
  if (payload.size() < 3) {
    set_last_error(ErrorCode::CommandResponseTooShort);
    return;
  }
  // Only the exact value 1 counts as true, so a byte of 2 gives false.
  const bool reconnect = payload[0] == 1;
  const bool config_needed = payload[1] == 1;
  const bool powerswitch = payload[2] == 1;
  Producer<IFeature1D4BWirelessStatus::Report>::produce(
      [reconnect, config_needed, powerswitch](IFeature1D4BWirelessStatus::Report* s) {
        s->onWirelessStatusEvent(reconnect, config_needed, powerswitch);
      },
      "Feature1D4BWirelessStatus::Report::onWirelessStatusEvent");
}

}  // namespace dovod
