/*
 * Implements the 0x8030 MR feature: SetLed sends one byte, 1 or 0, and button notifications become
 * a pressed flag for Report::onButtonReport.
 */
#include "protocol/features/Feature8030MR.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(8030, Feature8030MR)

Feature8030MR::Feature8030MR(Byte index, std::weak_ptr<IDevice> device) : Feature(kId, index, std::move(device)) {}

bool Feature8030MR::SetLed(bool on) { return shapes::write_value(*this, kSetLed, {static_cast<Byte>(on ? 1 : 0)}); }

void Feature8030MR::onFeatureReport(int function, const Bytes& payload) {
  if (function != kButtonNotification || payload.empty()) return;
  // Any nonzero first byte counts as pressed. Empty payloads are dropped before that byte is read.
  const bool pressed = payload[0] != 0;
  Producer<IFeature8030MR::Report>::produce([pressed](IFeature8030MR::Report* s) { s->onButtonReport(pressed); },
                                            "IFeature8030MR::Report::onButtonReport");
}

}  // namespace dovod
