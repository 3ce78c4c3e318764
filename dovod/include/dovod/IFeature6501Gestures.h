#pragma once
// Feature 0x6501: touch gestures, fourth form: gestures numbered by the device, each of which can
// be enabled and diverted to the host, tuning parameters, and a descriptor that tells what each
// gesture is. Enabling, diverting and parameters are host settings written at once (no caching
// form); each tells the device once that this host configured it.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, `ErrorCode::EmptyNameChunk` (29) when a chunk of the descriptor comes back empty,
// the command engine's code otherwise.

#include <cstdint>

#include "dovod/Types.h"

namespace dovod {

class IFeature6501Gestures {
 public:
  class GestureReport {
   public:
    virtual ~GestureReport() = default;
    // Notifications of diverted gestures, produced on the device's read thread. `phase`: 0 start,
    // 1 progress, 2 end; positions in the surface's units.
    virtual void OnGesture(unsigned gesture, unsigned phase) {}
    virtual void OnGestureTriggerXY(unsigned gesture, int x, int y) {}
    virtual void OnGestureFingerStart(unsigned finger, int x, int y) {}
    virtual void OnGestureFingerProgress(unsigned finger, int x, int y) {}
    virtual void OnGestureDxDy(unsigned gesture, int dx, int dy) {}
    // A notification of a function this library does not know, with its whole payload.
    virtual void OnGestureUnknown(unsigned function, Bytes payload) {}
    // Another program (software id `swid`) changed a parameter, an enabling or a diversion.
    virtual void OnParamChange(unsigned swid, unsigned param, unsigned value) {}
    virtual void OnGestureEnabled(unsigned swid, unsigned gesture, bool enabled) {}
    virtual void OnGestureDiverted(unsigned swid, unsigned gesture, bool diverted) {}
  };

  virtual ~IFeature6501Gestures() = default;
  // Function 0: how many gestures and parameters there are, and the descriptor's size in bytes.
  virtual bool GetGestureInfo(Byte* gesture_count, Byte* param_count, std::uint16_t* descriptor_size) = 0;
  // Function 1.
  virtual bool IsEnabled(Byte gesture, bool* enabled) = 0;
  // Function 2.
  virtual bool EnableNow(Byte gesture, bool enabled) = 0;
  // Function 3.
  virtual bool IsDiverted(Byte gesture, bool* diverted) = 0;
  // Function 4: a diverted gesture is reported to the host (GestureReport) instead of acted on.
  virtual bool DivertNow(Byte gesture, bool diverted) = 0;
  // Function 5: one of the surface's fixed values (its size, resolution ...), by number.
  virtual bool GetSpec(Byte spec, std::uint32_t* value) = 0;
  // Function 6: the parameter's value before any host changed it.
  virtual bool ParamDefault(Byte param, std::uint16_t* value) = 0;
  // Function 7.
  virtual bool GetParam(Byte param, std::uint16_t* value) = 0;
  // Function 8.
  virtual bool SetParamNow(Byte param, std::uint16_t value) = 0;
  // Function 9: the descriptor's bytes from `offset` on, as many as one reply holds (14).
  virtual bool GetRawDescriptor(std::uint16_t offset, Bytes* chunk) = 0;
  // Function 10: bit i of `mask` set when gesture first + i is enabled.
  virtual bool GetEnabledGestures(Byte first, std::uint32_t* mask) = 0;
  // Function 11: as GetEnabledGestures, for diversion.
  virtual bool GetDivertedGestures(Byte first, std::uint32_t* mask) = 0;
  // Function 12: the parameter back to its default.
  virtual bool ResetParam(Byte param) = 0;
  // Function 13: every enabling, diversion and parameter back to the device's defaults.
  virtual bool ResetAll() = 0;
  // Function 14.
  virtual bool GetCapabilities(Byte* flags) = 0;
  // Function 15: how many fingers the surface tracks at once.
  virtual bool GetFingerCount(Byte* count) = 0;
  // Functions 0, then 9 chunk by chunk: the whole descriptor.
  virtual bool GetDescriptor(Bytes* descriptor) = 0;
  // From GetGestureInfo (function 0): whether the device has gesture `gesture`.
  virtual bool IsGestureSupported(Byte gesture, bool* supported) = 0;
};

}  // namespace dovod
