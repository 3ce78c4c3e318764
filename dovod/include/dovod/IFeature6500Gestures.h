#pragma once
// Feature 0x6500: touch gestures, third form: the gestures a touch surface recognises (a kind and a
// number of fingers each), which are enabled or diverted to the host, and each diverted gesture as
// it happens.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include <cstdint>

#include "dovod/Types.h"

namespace dovod {

class IFeature6500Gestures {
 public:
  enum class Kind : Byte { Swipe = 1, Scroll = 2, Zoom = 3, Tap = 4, Rotate = 5 };
  struct GestureId {
    Kind kind = Kind::Swipe;
    Byte fingers = 0;
  };
  enum class EventType : Byte { Start = 0, Progress = 1, End = 2 };
  enum class Direction : Byte { Up = 0, Down = 1, Left = 2, Right = 3 };

  class Report {
   public:
    virtual ~Report() = default;
    // Events of diverted gestures, produced on the device's read thread. Positions are in the
    // surface's units, `scale` and `angle` in thousandths and tenths of a degree.
    virtual void OnGestureSwipeEvent(GestureId id, EventType type, Direction direction) {}
    virtual void OnGestureScrollEvent(GestureId id, EventType type, int x, int y, int dx, int dy) {}
    virtual void OnGestureZoomEvent(GestureId id, EventType type, int x, int y, int scale) {}
    virtual void OnGestureTapEvent(GestureId id, EventType type, int x, int y) {}
    virtual void OnGestureRotateEvent(GestureId id, EventType type, int x, int y, int angle) {}
  };

  virtual ~IFeature6500Gestures() = default;
  // Function 0.
  virtual bool GetGestureCount(Byte* count) = 0;
  // Function 1: gesture `index` (0 to count - 1); bit 0 of `flags` set when it can be diverted.
  virtual bool GetGestureIDInfo(Byte index, GestureId* id, Byte* flags) = 0;
  // Function 2.
  virtual bool IsEnabled(GestureId id, bool* enabled) = 0;
  // Function 3.
  virtual bool Enable(GestureId id, bool enabled) = 0;
  // Function 4: a diverted gesture is reported to the host (Report) instead of acted on.
  virtual bool SetDiverted(GestureId id, bool diverted) = 0;
};

}  // namespace dovod
