#pragma once
// What the simulated mouse offers and what it holds: fixed capabilities, the settings its features
// change, its profile memory, and the requests it has carried out. Tests read a copy through
// SimMouse.

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "sim/SimProtocol.h"

namespace sim {

// Motion sensor 0's resolutions, in the order the mouse lists them.
constexpr std::array<std::uint16_t, 5> kMouseDpis = {400, 800, 1600, 3200, 6400};
constexpr std::uint16_t kMouseDefaultDpi = 800;
// Report intervals offered: bit i for i + 1 ms (1, 2, 4 and 8 ms).
constexpr Byte kMouseReportIntervals = 0x8B;
constexpr Byte kMouseWheelMultiplier = 8;
constexpr Byte kMouseRatchetsPerTurn = 24;

// Special keys: control id, task id, flags (bit 0 divertable, bit 1 persistable).
struct MouseControl {
  std::uint16_t control;
  std::uint16_t task;
  Byte flags;
};
constexpr std::array<MouseControl, 5> kMouseControls = {{
    {0x0050, 0x0038, 0x00},  // left button
    {0x0051, 0x0039, 0x00},  // right button
    {0x0052, 0x003A, 0x03},  // middle button
    {0x0053, 0x003C, 0x03},  // back
    {0x0056, 0x003E, 0x03},  // forward
}};

// Profile memory: writable sectors 0x0001 to 0x0004 (the first three hold profiles), and one
// read-only profile in sector 0x0101.
constexpr std::uint16_t kMouseSectorSize = 256;
constexpr Byte kMouseWritableSectors = 4;
constexpr Byte kMouseWritableProfiles = 3;
constexpr Byte kMouseReadOnlyProfiles = 1;
constexpr Byte kMouseButtons = 5;
// Resolutions each profile holds, of which one is in use.
constexpr Byte kMouseProfileResolutions = 5;

struct SpecialKeyReporting {
  bool diverted = false;
  bool persist = false;
  std::uint16_t remap = 0;
  bool operator==(const SpecialKeyReporting&) const = default;
};

// A request the mouse carried out, whoever sent it.
struct HandledRequest {
  int feature_id = -1;
  int function = 0;
  int software_id = 0;
  Bytes parameters;
};

struct MouseState {
  Byte report_interval_ms = 1;
  std::uint16_t dpi = 1600;
  Byte wheel_mode = 0;
  bool ratchet = true;
  std::uint16_t cookie = 0;
  std::map<std::uint16_t, SpecialKeyReporting> reporting;  // by control id; absent: default
  bool onboard = true;
  Byte active_memory = 0;
  Byte active_page = 1;
  Byte active_resolution = 1;
  std::map<std::uint16_t, Bytes> sectors;  // by sector number, kMouseSectorSize bytes each
  Byte battery_level = 80;
  Byte battery_next_level = 50;
  std::vector<HandledRequest> journal;
};

}  // namespace sim
