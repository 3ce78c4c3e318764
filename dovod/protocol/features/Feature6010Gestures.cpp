/*
 * Exposes the gesture enable mask of feature 0x6010 and forwards gesture notifications, with all
 * encoding and decoding done by the gestures helpers.
 */
#include "protocol/features/Feature6010Gestures.h"

#include "protocol/features/FeatureUnit.h"
#include "protocol/features/Gestures.h"

namespace dovod {

DOVOD_FEATURE_UNIT(6010, Feature6010Gestures)

Feature6010Gestures::Feature6010Gestures(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

// Mask reads and writes are delegated to gestures::get_enabled and gestures::set_enabled with this
// feature.
bool Feature6010Gestures::GetEnabledGestures(std::uint16_t* mask) { return gestures::get_enabled(*this, mask); }

bool Feature6010Gestures::SetEnabledGestures(std::uint16_t mask) { return gestures::set_enabled(*this, mask); }

void Feature6010Gestures::onFeatureReport(int function, const Bytes& payload) {
  gestures::Gesture g;
  // Only gestures::kGestureNotification reports that gestures::decode accepts are forwarded; on a
  // failed decode nothing is produced.
  if (function != gestures::kGestureNotification || !gestures::decode(payload, &g)) return;
  // g is copied into the closure; consumers receive its gesture, dx and dy.
  Producer<IFeature6010Gestures::Report>::produce(
      [g](IFeature6010Gestures::Report* s) { s->onGesture(g.gesture, g.dx, g.dy); },
      "Feature6010Gestures::Report::onGesture");
}

}  // namespace dovod
