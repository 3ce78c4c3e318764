#pragma once
// Feature 0x1300: the device's indicator LEDs under software control: which LEDs there are, and
// what each shows (off, on, blinking ...) while the host has taken them over.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include <cstdint>

#include "dovod/Types.h"

namespace dovod {

class IFeature1300LEDControl {
 public:
  struct LEDInfo {
    Byte type = 0;                     // what the LED shows: 0 other, 1 battery, 2 caps lock, ...
    Byte physical = 0;                 // its position among the device's LEDs
    std::uint16_t modes = 0;           // bit m set when mode m is supported
  };
  // What an LED shows: mode 0 off, 1 on, 2 blink, 3 breathe, 4 ramp up, 5 ramp down; `period` in
  // milliseconds for the modes that repeat.
  struct LEDState {
    Byte mode = 0;
    std::uint16_t period = 0;
  };

  virtual ~IFeature1300LEDControl() = default;
  // Function 0.
  virtual bool GetLEDCount(Byte* count) = 0;
  // Function 1: LED `led` (0 to count - 1).
  virtual bool GetLEDInfo(Byte led, LEDInfo* info) = 0;
  // Function 2: whether the host controls the LEDs now.
  virtual bool HasSWControl(bool* software) = 0;
  // Function 3: the host takes the LEDs over (true) or hands them back.
  virtual bool SetSWControl(bool software) = 0;
  // Function 4.
  virtual bool GetLEDState(Byte led, LEDState* state) = 0;
  // Function 5: the mode's further values (their meaning depends on the mode), up to 12 bytes.
  virtual bool GetLEDStateAdditionalInfo(Byte led, Bytes* info) = 0;
  // Function 6; applies only while the host controls the LEDs.
  virtual bool SetLEDState(Byte led, const LEDState& state) = 0;
  // Function 7: bit 0 set when the LEDs' states survive a restart.
  virtual bool GetNvConfig(Byte* flags) = 0;
  // Function 8.
  virtual bool SetNvConfig(Byte flags) = 0;
};

}  // namespace dovod
