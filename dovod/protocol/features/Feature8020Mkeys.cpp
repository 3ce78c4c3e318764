/*
 * Implements the 0x8020 M-key feature. It reads the key count, writes the lit LEDs as one byte,
 * and forwards the first byte of each button notification to Report::onButtonReport.
 */
#include "protocol/features/Feature8020Mkeys.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(8020, Feature8020Mkeys)

Feature8020Mkeys::Feature8020Mkeys(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature8020Mkeys::GetCount(unsigned* count) {
  return shapes::read_value(*this, kGetCount, {}, 1, [&](const Bytes& r) {
    if (count) *count = r[0];
  });
}

bool Feature8020Mkeys::SetLeds(Byte lit) { return shapes::write_value(*this, kSetLeds, {lit}); }

void Feature8020Mkeys::onFeatureReport(int function, const Bytes& payload) {
  // Empty payloads and other functions are ignored. Only payload[0] is used; any further bytes are
  // dropped.
  if (function != kButtonNotification || payload.empty()) return;
  const Byte pressed = payload[0];
  Producer<IFeature8020Mkeys::Report>::produce([pressed](IFeature8020Mkeys::Report* s) { s->onButtonReport(pressed); },
                                               "IFeature8020Mkeys::Report::onButtonReport");
}

}  // namespace dovod
