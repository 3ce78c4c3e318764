/*
 * Implements the 0x6012 gesture feature. The enabled-gesture mask is read and written through the
 * shared gestures helpers. Gesture notifications that gestures::decode accepts become
 * Report::onGesture calls carrying the gesture and its dx and dy.
 */
#include "protocol/features/Feature6012Gestures.h"

#include "protocol/features/FeatureUnit.h"
#include "protocol/features/Gestures.h"

namespace dovod {

DOVOD_FEATURE_UNIT(6012, Feature6012Gestures)

Feature6012Gestures::Feature6012Gestures(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature6012Gestures::GetEnabledGestures(std::uint16_t* mask) { return gestures::get_enabled(*this, mask); }

bool Feature6012Gestures::SetEnabledGestures(std::uint16_t mask) { return gestures::set_enabled(*this, mask); }

void Feature6012Gestures::onFeatureReport(int function, const Bytes& payload) {
  gestures::Gesture g;
  // Other functions and payloads that decode rejects are dropped silently. g is captured by value,
  // so the callback holds its own copy and does not depend on this stack frame.
  if (function != gestures::kGestureNotification || !gestures::decode(payload, &g)) return;
  Producer<IFeature6012Gestures::Report>::produce(
      [g](IFeature6012Gestures::Report* s) { s->onGesture(g.gesture, g.dx, g.dy); },
      "Feature6012Gestures::Report::onGesture");
}

}  // namespace dovod
