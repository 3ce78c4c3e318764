/*
 * Implements the 0x8010 G-key feature: it reads the key count and physical layout, switches
 * software control on or off, and forwards button notifications. The first four bytes of each
 * notification are copied into Report::onButtonReport. Shorter payloads and other functions are
 * ignored.
 */
#include "protocol/features/Feature8010Gkey.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(8010, Feature8010Gkey)

Feature8010Gkey::Feature8010Gkey(Byte index, std::weak_ptr<IDevice> device) : Feature(kId, index, std::move(device)) {}

bool Feature8010Gkey::GetCount(unsigned* count) {
  return shapes::read_value(*this, kGetCount, {}, 1, [&](const Bytes& r) {
    if (count) *count = r[0];
  });
}

bool Feature8010Gkey::GetPhysicalLayout(Byte* layout) {
  return shapes::read_value(*this, kGetPhysicalLayout, {}, 1, [&](const Bytes& r) {
    if (layout) *layout = r[0];
  });
}

bool Feature8010Gkey::EnableSoftwareControl(bool enabled) {
  return shapes::write_value(*this, kEnableSoftwareControl, {static_cast<Byte>(enabled ? 1 : 0)});
}

void Feature8010Gkey::onFeatureReport(int function, const Bytes& payload) {
  if (function != kButtonNotification || payload.size() < kMaskSize) return;
  // Bytes past kMaskSize are dropped, and the copy is captured by value in the callback.
  Bytes pressed(payload.begin(), payload.begin() + kMaskSize);
  Producer<IFeature8010Gkey::Report>::produce([pressed](IFeature8010Gkey::Report* s) { s->onButtonReport(pressed); },
                                              "IFeature8010Gkey::Report::onButtonReport");
}

}  // namespace dovod
