/*
 * Implements the 0x6500 gesture feature. A gesture is addressed by a kind and a finger count, sent
 * as two bytes, and can be counted, described, queried, enabled and diverted. Before notifications
 * are cast to enums, they are checked for length and for an in-range event type and direction.
 * Each one is then handed to the Report callback that matches its kind.
 */
#include "protocol/features/Feature6500Gestures.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

// The kind goes first, then the finger count. For example, a two-finger Scroll becomes the Scroll
// value followed by 2.
Bytes Feature6500Gestures::id_bytes(IFeature6500Gestures::GestureId id) {
  return {static_cast<Byte>(id.kind), id.fingers};
}

// Appends 1 or 0, giving the three bytes kind, fingers, flag that Enable and SetDiverted send.
Bytes Feature6500Gestures::with_flag(IFeature6500Gestures::GestureId id, bool flag) {
  Bytes params = id_bytes(id);
  params.push_back(flag ? 1 : 0);
  return params;
}

// Byte lengths after kValuesAt: Scroll's 8 are four 16-bit values, Zoom's and Rotate's 6 are
// three, Tap's 4 are two, and Swipe's 1 is the direction byte. Any other kind gives 0, which makes
// onFeatureReport drop the notification.
std::size_t Feature6500Gestures::values_size(IFeature6500Gestures::Kind kind) {
  switch (kind) {
    case IFeature6500Gestures::Kind::Swipe: return 1;
    case IFeature6500Gestures::Kind::Scroll: return 8;
    case IFeature6500Gestures::Kind::Zoom: return 6;
    case IFeature6500Gestures::Kind::Tap: return 4;
    case IFeature6500Gestures::Kind::Rotate: return 6;
  }
  return 0;
}

DOVOD_FEATURE_UNIT(6500, Feature6500Gestures)

Feature6500Gestures::Feature6500Gestures(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature6500Gestures::GetGestureCount(Byte* count) {
  return shapes::read_value(*this, kGetGestureCount, {}, 1, [&](const Bytes& r) {
    if (count) *count = r[0];
  });
}

bool Feature6500Gestures::GetGestureIDInfo(Byte index, GestureId* id, Byte* flags) {
  // r[0] echoes the index.
  return shapes::read_value(*this, kGetGestureIDInfo, {index}, 4, [&](const Bytes& r) {
    if (id) *id = {static_cast<Kind>(r[1]), r[2]};
    if (flags) *flags = r[3];
  });
}

bool Feature6500Gestures::IsEnabled(GestureId id, bool* enabled) {
  // r[0..1] echo the gesture.
  return shapes::read_value(*this, kIsEnabled, id_bytes(id), 3, [&](const Bytes& r) {
    if (enabled) *enabled = r[2] != 0;
  });
}

bool Feature6500Gestures::Enable(GestureId id, bool enabled) {
  return shapes::write_value(*this, kEnable, with_flag(id, enabled));
}

bool Feature6500Gestures::SetDiverted(GestureId id, bool diverted) {
  return shapes::write_value(*this, kSetDiverted, with_flag(id, diverted));
}

void Feature6500Gestures::onFeatureReport(int function, const Bytes& payload) {
  // The three header bytes (kind, fingers, event type) must be present before anything is read.
  if (function != kGestureNotification || payload.size() < kValuesAt) return;
  const GestureId id{static_cast<Kind>(payload[0]), payload[1]};
  const std::size_t size = values_size(id.kind);
  // Rejects unknown kinds, event types above 2, and payloads too short for the kind's values. For
  // example, a Scroll needs 3 + 8 = 11 bytes.
  if (size == 0 || payload[2] > kLastEventType || payload.size() < kValuesAt + size) return;
  const auto type = static_cast<EventType>(payload[2]);
  // value(i) reads the i-th signed 16-bit value at byte 3 + 2i. For example, value(3) reads bytes
  // 9 and 10.
  auto value = [&payload](int i) { return int{shapes::be16s(payload, kValuesAt + 2 * static_cast<std::size_t>(i))}; };
  using R = IFeature6500Gestures::Report;
  switch (id.kind) {
    case Kind::Swipe: {
      // Direction bytes above 3 are dropped rather than cast to an out-of-range enum.
      if (payload[kValuesAt] > kLastDirection) return;
      const auto direction = static_cast<Direction>(payload[kValuesAt]);
      Producer<R>::produce([=](R* s) { s->OnGestureSwipeEvent(id, type, direction); },
                           "Feature6500Gestures::Report::OnGestureSwipeEvent");
      break;
    }
    case Kind::Scroll: {
      const int x = value(0), y = value(1), dx = value(2), dy = value(3);
      Producer<R>::produce([=](R* s) { s->OnGestureScrollEvent(id, type, x, y, dx, dy); },
                           "Feature6500Gestures::Report::OnGestureScrollEvent");
      break;
    }
    case Kind::Zoom:
    case Kind::Rotate: {
      // Both carry a centre and one amount: the scale or the angle.
      const int x = value(0), y = value(1), amount = value(2);
      if (id.kind == Kind::Zoom) {
        Producer<R>::produce([=](R* s) { s->OnGestureZoomEvent(id, type, x, y, amount); },
                             "Feature6500Gestures::Report::OnGestureZoomEvent");
      } else {
        Producer<R>::produce([=](R* s) { s->OnGestureRotateEvent(id, type, x, y, amount); },
                             "Feature6500Gestures::Report::OnGestureRotateEvent");
      }
      break;
    }
    case Kind::Tap: {
      const int x = value(0), y = value(1);
      Producer<R>::produce([=](R* s) { s->OnGestureTapEvent(id, type, x, y); },
                           "Feature6500Gestures::Report::OnGestureTapEvent");
      break;
    }
  }
}

}  // namespace dovod
