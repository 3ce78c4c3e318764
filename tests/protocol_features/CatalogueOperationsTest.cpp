// Every operation of the catalogue's features, one row each: the function and parameters it sends,
// what it decodes from a reply of its layout's length (docs/FEATURE_LAYOUTS.md), and a clean
// failure on a reply one byte shorter.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "CatalogueSupport.h"
#include "dovod/AttachmentId.h"
#include "dovod/BacklightStatus.h"
#include "dovod/BatteryInfo.h"
#include "dovod/IFeature0007DeviceFriendlyName.h"
#include "dovod/IFeature0021CryptoIdentifier.h"
#include "dovod/IFeature1000BatteryUnifiedLevelStatus.h"
#include "dovod/IFeature1001BatteryVoltage.h"
#include "dovod/IFeature1300LEDControl.h"
#include "dovod/IFeature1800GenericTest.h"
#include "dovod/IFeature1805OOBState.h"
#include "dovod/IFeature1806ConfigurableDeviceProperties.h"
#include "dovod/IFeature1814ChangeHost.h"
#include "dovod/IFeature1815HostsInfos.h"
#include "dovod/IFeature1981KeyboardBacklight.h"
#include "dovod/IFeature1982Backlight.h"
#include "dovod/IFeature1983KeyboardBacklight.h"
#include "dovod/IFeature1A00PresenterControl.h"
#include "dovod/IFeature1A013DSensor.h"
#include "dovod/IFeature1B00SpecialKeys.h"
#include "dovod/IFeature1B03SpecialKeys.h"
#include "dovod/IFeature1B04SpecialKeys.h"
#include "dovod/IFeature1BC0ReportHIDUsages.h"
#include "dovod/IFeature1C00PersistentRemappableAction.h"
#include "dovod/IFeature1E00EnableHiddenFeatures.h"
#include "dovod/IFeature1F1FFirmwareProperties.h"
#include "dovod/IFeature1F20ADCMeasurement.h"
#include "dovod/IFeature2005ButtonSwapCancel.h"
#include "dovod/IFeature2006PointerAxesOrientation.h"
#include "dovod/IFeature2110SmartShift.h"
#include "dovod/IFeature2121HiResWheel.h"
#include "dovod/IFeature2130RatchetWheel.h"
#include "dovod/IFeature2201AdjustableDPI.h"
#include "dovod/IFeature2205PointerMotionScaling.h"
#include "dovod/IFeature2230AngleSnapping.h"
#include "dovod/IFeature2240SurfaceTuning.h"
#include "dovod/IFeature2400HybridTracking.h"
#include "dovod/IFeature40A0FnInversion.h"
#include "dovod/IFeature40A2FnInversion.h"
#include "dovod/IFeature40A3FnInversion.h"
#include "dovod/IFeature4220LockKeyState.h"
#include "dovod/IFeature4521DisableKeys.h"
#include "dovod/IFeature4522DKU.h"
#include "dovod/IFeature4530DualPlatform.h"
#include "dovod/IFeature4531MultiPlatform.h"
#include "dovod/IFeature4540KBLayout.h"
#include "dovod/IFeature4600Crown.h"
#include "dovod/IFeature6010Gestures.h"
#include "dovod/IFeature6012Gestures.h"
#include "dovod/IFeature6100TouchPadRawXY.h"
#include "dovod/IFeature6500Gestures.h"
#include "dovod/IFeature6501Gestures.h"
#include "dovod/IFeature8010Gkey.h"
#include "dovod/IFeature8020Mkeys.h"
#include "dovod/IFeature8030MR.h"
#include "dovod/IFeature8060ReportRate.h"
#include "dovod/IFeature8070ColorLEDEffects.h"
#include "dovod/IFeature8080PerKeyLighting.h"
#include "dovod/IFeature8090ModeStatus.h"
#include "dovod/IFeature8100OnboardProfiles.h"
#include "dovod/IFeature8110MouseButtonSpy.h"
#include "dovod/IFeature8111LatencyMonitoring.h"
#include "dovod/IFeature8120GamingAttachments.h"
#include "dovod/IFeature8123ForceFeedback.h"
#include "dovod/IFeature8300Sidetone.h"
#include "dovod/IFeature8310Equalizer.h"

namespace dovod::testing {
namespace {

using Values = std::vector<long long>;

// One row of the table: the feature to build, a call on it, the function and parameters that call
// must send, the reply to serve, and the values it must decode.
struct Operation {
  // Shown through SCOPED_TRACE, so a failure names its row.
  const char* name;
  // Feature id passed to make_catalogue_feature; each row builds its own feature.
  int id;
  // Runs the operation; on success appends what it decoded to the values.
  std::function<bool(IFeature&, Values&)> call;
  // Expected function number in the single request.
  int function;
  // Expected parameter bytes after the function in that request.
  Bytes params;
  Bytes reply;  // exactly as long as the layout needs
  // Expected values in the order the row's lambda appends them; empty for commands that decode
  // nothing.
  Values decoded;
  // Expected cache mode of the request; rows that leave it unset expect 0, and the count and info
  // queries that may be cached set 1.
  int cacheable = 0;
};

// Runs `call` on the feature seen as I; on success stores the outputs it names.
template <class I, class Call>
std::function<bool(IFeature&, Values&)> op(Call call) {
  // Captures the row's lambda by value, and casts the generic feature to the interface under test
  // on every call.
  return [call](IFeature& f, Values& v) { return call(as<I>(f), v); };
}

// Every row gets a fresh feature and exactly one reply. Multi-byte numbers in the replies and
// parameters are big-endian, and a reply that echoes its request's index or id keeps those echoed
// bytes first.
const Operation kOperations[] = {
    {"0021 GetIdentifier", 0x0021, op<IFeature0021CryptoIdentifier>([](auto& f, Values& v) {
       // The leading 4 counts the identifier bytes that follow, so exactly DE AD BE EF are
       // returned and none of the padding.
       Bytes id;
       if (!f.GetIdentifier(&id)) return false;
       v.assign(id.begin(), id.end());
       return true;
     }),
     0, {}, {4, 0xDE, 0xAD, 0xBE, 0xEF}, {0xDE, 0xAD, 0xBE, 0xEF}},
    {"0021 RegenerateIdentifier", 0x0021,
     op<IFeature0021CryptoIdentifier>([](auto& f, Values&) { return f.RegenerateIdentifier(); }), 2, {}, {}, {}},
    {"1000 GetBatteryLevelStatus", 0x1000, op<IFeature1000BatteryUnifiedLevelStatus>([](auto& f, Values& v) {
       // Three reply bytes map in order to level 90, next level 50 and status 3. The int16 outputs
       // are widened into the value list.
       std::int16_t level = 0, next = 0, status = 0;
       if (!f.GetBatteryLevelStatus(&level, &next, &status)) return false;
       v = {level, next, status};
       return true;
     }),
     0, {}, {90, 50, 3}, {90, 50, 3}},
    {"1000 GetBatteryCapability", 0x1000, op<IFeature1000BatteryUnifiedLevelStatus>([](auto& f, Values& v) {
       // Function 1, no parameters; 4 and 0x0A come back as the count and the flags.
       unsigned count = 0, flags = 0;
       if (!f.GetBatteryCapability(&count, &flags)) return false;
       v = {count, flags};
       return true;
     }),
     1, {}, {4, 0x0A}, {4, 0x0A}},
    {"1001 GetBatteryInfo", 0x1001, op<IFeature1001BatteryVoltage>([](auto& f, Values& v) {
       // The first two bytes form the voltage: 0x0FA0 is 4000 mV. Flags 1 and level 80 follow.
       BatteryInfo info;
       if (!f.GetBatteryInfo(&info)) return false;
       v = {info.voltage_mv, info.flags, info.level};
       return true;
     }),
     0, {}, {0x0F, 0xA0, 0x01, 80}, {4000, 1, 80}},
    {"1001 GetCapabilities", 0x1001, op<IFeature1001BatteryVoltage>([](auto& f, Values& v) {
       // The capabilities byte is passed through unchanged: 0x07 gives 7.
       Byte flags = 0;
       if (!f.GetCapabilities(&flags)) return false;
       v = {flags};
       return true;
     }),
     1, {}, {0x07}, {7}},
    {"1805 SetOobState", 0x1805, op<IFeature1805OOBState>([](auto& f, Values&) { return f.SetOobState(); }), 0, {},
     {}, {}},
    {"1982 GetBacklightConfig", 0x1982, op<IFeature1982Backlight>([](auto& f, Values& v) {
       // Three bytes in the order enabled, effect, level.
       BacklightStatus status;
       if (!f.GetBacklightConfig(&status)) return false;
       v = {status.enabled, status.effect, status.level};
       return true;
     }),
     0, {}, {1, 2, 3}, {1, 2, 3}},
    {"1982 SetBacklightConfig", 0x1982,
     op<IFeature1982Backlight>([](auto& f, Values&) { return f.SetBacklightConfig({true, 4, 5}); }), 1, {1, 4, 5}, {},
     {}},
    {"1982 GetBacklightInfo", 0x1982, op<IFeature1982Backlight>([](auto& f, Values& v) {
       // The set row above sends its struct as {1, 4, 5}, so a true enabled field goes out as 1.
       // Info is function 2 and gives count 8 and current 6.
       Byte count = 0, current = 0;
       if (!f.GetBacklightInfo(&count, &current)) return false;
       v = {count, current};
       return true;
     }),
     2, {}, {8, 6}, {8, 6}},
    {"1983 GetBacklightConfig", 0x1983, op<IFeature1983KeyboardBacklight>([](auto& f, Values& v) {
       // Enabled 0 decodes as false; effect 1 and level 7 follow.
       BacklightStatus status;
       if (!f.GetBacklightConfig(&status)) return false;
       v = {status.enabled, status.effect, status.level};
       return true;
     }),
     0, {}, {0, 1, 7}, {0, 1, 7}},
    {"1983 SetBacklightConfig", 0x1983,
     op<IFeature1983KeyboardBacklight>([](auto& f, Values&) { return f.SetBacklightConfig({false, 0, 2}); }), 1,
     {0, 0, 2}, {}, {}},
    {"1983 GetBacklightInfo", 0x1983, op<IFeature1983KeyboardBacklight>([](auto& f, Values& v) {
       // The set row above sends {false, 0, 2} as {0, 0, 2}. Info reads count 4 and current 1.
       Byte count = 0, current = 0;
       if (!f.GetBacklightInfo(&count, &current)) return false;
       v = {count, current};
       return true;
     }),
     2, {}, {4, 1}, {4, 1}},
    {"1983 SetBacklightLevel", 0x1983,
     op<IFeature1983KeyboardBacklight>([](auto& f, Values&) { return f.SetBacklightLevel(3); }), 3, {3}, {}, {}},
    {"1A00 GetCapabilities", 0x1A00, op<IFeature1A00PresenterControl>([](auto& f, Values& v) {
       // Presenter capabilities come from function 0 as one byte.
       Byte capabilities = 0;
       if (!f.GetCapabilities(&capabilities)) return false;
       v = {capabilities};
       return true;
     }),
     0, {}, {0x03}, {3}},
    {"1A00 GetPointerState", 0x1A00, op<IFeature1A00PresenterControl>([](auto& f, Values& v) {
       // Pointer state is function 1. The two rows after it send one byte each, SetPointerState at
       // function 2 and Vibrate at function 3.
       Byte state = 0;
       if (!f.GetPointerState(&state)) return false;
       v = {state};
       return true;
     }),
     1, {}, {0x01}, {1}},
    {"1A00 SetPointerState", 0x1A00,
     op<IFeature1A00PresenterControl>([](auto& f, Values&) { return f.SetPointerState(2); }), 2, {2}, {}, {}},
    {"1A00 Vibrate", 0x1A00, op<IFeature1A00PresenterControl>([](auto& f, Values&) { return f.Vibrate(9); }), 3, {9},
     {}, {}},
    {"1A01 GetCapabilities", 0x1A01, op<IFeature1A013DSensor>([](auto& f, Values& v) {
       // The 3D sensor's capabilities are one byte at function 0.
       Byte capabilities = 0;
       if (!f.GetCapabilities(&capabilities)) return false;
       v = {capabilities};
       return true;
     }),
     0, {}, {0x07}, {7}},
    {"1A01 GetReportingState", 0x1A01, op<IFeature1A013DSensor>([](auto& f, Values& v) {
       // Reporting state is one byte at function 1; the setter after it sends its byte at function
       // 2.
       Byte reports = 0;
       if (!f.GetReportingState(&reports)) return false;
       v = {reports};
       return true;
     }),
     1, {}, {0x05}, {5}},
    {"1A01 SetReportingState", 0x1A01,
     op<IFeature1A013DSensor>([](auto& f, Values&) { return f.SetReportingState(3); }), 2, {3}, {}, {}},
    {"1A01 GetCalibration", 0x1A01, op<IFeature1A013DSensor>([](auto& f, Values& v) {
       // Three signed big-endian words: 0x0010 is 16, 0xFFF0 is -16 and 0x0100 is 256.
       std::int16_t x = 0, y = 0, z = 0;
       if (!f.GetCalibration(&x, &y, &z)) return false;
       v = {x, y, z};
       return true;
     }),
     3, {}, {0x00, 0x10, 0xFF, 0xF0, 0x01, 0x00}, {16, -16, 256}},
    {"1A01 Calibrate", 0x1A01, op<IFeature1A013DSensor>([](auto& f, Values&) { return f.Calibrate(); }), 4, {}, {}, {}},
    {"1B00 GetCount", 0x1B00, op<IFeature1B00SpecialKeys>([](auto& f, Values& v) {
       // The count request expects cache mode 1.
       unsigned count = 0;
       if (!f.GetCount(&count)) return false;
       v = {count};
       return true;
     }),
     0, {}, {4}, {4}, 1},
    {"1B00 GetCtrlIdInfo", 0x1B00, op<IFeature1B00SpecialKeys>([](auto& f, Values& v) {
       // Control and task are big-endian words, 0x000A is 10 and 0x000B is 11, followed by flags
       // 0. The index 3 is the only parameter, and the request expects cache mode 1.
       CtrlIdInfo info;
       if (!f.GetCtrlIdInfo(3, &info)) return false;
       v = {info.control, info.task, info.flags};
       return true;
     }),
     1, {3}, {0x00, 0x0A, 0x00, 0x0B, 0x00}, {10, 11, 0}, 1},
    {"1B03 GetCount", 0x1B03, op<IFeature1B03SpecialKeys>([](auto& f, Values& v) {
       // The 1B03 count also goes out with cache mode 1.
       unsigned count = 0;
       if (!f.GetCount(&count)) return false;
       v = {count};
       return true;
     }),
     0, {}, {6}, {6}, 1},
    {"1B03 GetCtrlIdInfo", 0x1B03, op<IFeature1B03SpecialKeys>([](auto& f, Values& v) {
       // Index 2 gives control 0xC3, task 0x38 and flags 3.
       CtrlIdInfo info;
       if (!f.GetCtrlIdInfo(2, &info)) return false;
       v = {info.control, info.task, info.flags};
       return true;
     }),
     1, {2}, {0x00, 0xC3, 0x00, 0x38, 0x03}, {0xC3, 0x38, 3}, 1},
    {"1B03 GetCtrlIdReporting", 0x1B03, op<IFeature1B03SpecialKeys>([](auto& f, Values& v) {
       // The control id goes out as a two-byte parameter. The reply echoes it and then gives
       // diverted 1. This query expects cache mode 0.
       IFeature1B03SpecialKeys::Reporting r;
       if (!f.GetCtrlIdReporting(0x00C3, &r)) return false;
       v = {r.control, r.diverted};
       return true;
     }),
     4, {0x00, 0xC3}, {0x00, 0xC3, 0x01}, {0xC3, 1}},
    {"1B03 SetCtrlIdReportingNow", 0x1B03, op<IFeature1B03SpecialKeys>([](auto& f, Values&) {
       // Control 0x0152 and diverted true go out as {0x01, 0x52, 0x01}; the reply carries nothing
       // to decode.
       return f.SetCtrlIdReportingNow({0x0152, true});
     }),
     5, {0x01, 0x52, 0x01}, {}, {}},
    {"1B04 GetCount", 0x1B04, op<IFeature1B04SpecialKeys>([](auto& f, Values& v) {
       // The 1B04 count expects cache mode 1 like the other special-key counts.
       unsigned count = 0;
       if (!f.GetCount(&count)) return false;
       v = {count};
       return true;
     }),
     0, {}, {9}, {9}, 1},
    {"1B04 GetCtrlIdInfo", 0x1B04, op<IFeature1B04SpecialKeys>([](auto& f, Values& v) {
       // Index 0 gives control 0x0100, which is 256, and task 0x0200, which is 512, with flags 1.
       CtrlIdInfo info;
       if (!f.GetCtrlIdInfo(0, &info)) return false;
       v = {info.control, info.task, info.flags};
       return true;
     }),
     1, {0}, {0x01, 0x00, 0x02, 0x00, 0x01}, {0x100, 0x200, 1}, 1},
    {"1B04 GetCtrlIdReporting", 0x1B04, op<IFeature1B04SpecialKeys>([](auto& f, Values& v) {
       // After the echoed control 0x0052, the flags byte 0x02 gives diverted 0 and persist 1, and
       // the word 0x0053 is the remap target.
       IFeature1B04SpecialKeys::Reporting r;
       if (!f.GetCtrlIdReporting(0x0052, &r)) return false;
       v = {r.control, r.diverted, r.persist, r.remap};
       return true;
     }),
     2, {0x00, 0x52}, {0x00, 0x52, 0x02, 0x00, 0x53}, {0x52, 0, 1, 0x53}},
    {"1B04 SetCtrlIdReportingNow", 0x1B04, op<IFeature1B04SpecialKeys>([](auto& f, Values&) {
       // Diverted and persist both true give flags 0x03, and the remap 0x0156 follows as 0x01
       // 0x56, right after the control.
       return f.SetCtrlIdReportingNow({0x0052, true, true, 0x0156});
     }),
     3, {0x00, 0x52, 0x03, 0x01, 0x56}, {}, {}},
    {"1C00 GetCount", 0x1C00, op<IFeature1C00PersistentRemappableAction>([](auto& f, Values& v) {
       // The 1C00 count is one byte at function 0 and is not cached.
       unsigned count = 0;
       if (!f.GetCount(&count)) return false;
       v = {count};
       return true;
     }),
     0, {}, {5}, {5}},
    {"1C00 GetCapabilities", 0x1C00, op<IFeature1C00PersistentRemappableAction>([](auto& f, Values& v) {
       // Capabilities are function 1 and one byte.
       Byte capabilities = 0;
       if (!f.GetCapabilities(&capabilities)) return false;
       v = {capabilities};
       return true;
     }),
     1, {}, {0x03}, {3}},
    {"1C00 GetControlId", 0x1C00, op<IFeature1C00PersistentRemappableAction>([](auto& f, Values& v) {
       // Index 2 gives control id 0x0052 as a big-endian word.
       std::uint16_t control = 0;
       if (!f.GetControlId(2, &control)) return false;
       v = {control};
       return true;
     }),
     2, {2}, {0x00, 0x52}, {0x52}},
    {"1C00 GetMapping", 0x1C00, op<IFeature1C00PersistentRemappableAction>([](auto& f, Values& v) {
       // The reply echoes control 0x0052 and then gives action 0x0123. The set and reset rows
       // after it reuse this control/action byte order at functions 4, 5 and 6.
       std::uint16_t action = 0;
       if (!f.GetMapping(0x0052, &action)) return false;
       v = {action};
       return true;
     }),
     3, {0x00, 0x52}, {0x00, 0x52, 0x01, 0x23}, {0x123}},
    {"1C00 SetMapping", 0x1C00,
     op<IFeature1C00PersistentRemappableAction>([](auto& f, Values&) { return f.SetMapping(0x0052, 0x0123); }), 4,
     {0x00, 0x52, 0x01, 0x23}, {}, {}},
    {"1C00 ResetMapping", 0x1C00,
     op<IFeature1C00PersistentRemappableAction>([](auto& f, Values&) { return f.ResetMapping(0x0052); }), 5,
     {0x00, 0x52}, {}, {}},
    {"1C00 ResetAllMappings", 0x1C00,
     op<IFeature1C00PersistentRemappableAction>([](auto& f, Values&) { return f.ResetAllMappings(); }), 6, {}, {}, {}},
    {"1E00 GetEnableHiddenFeatures", 0x1E00, op<IFeature1E00EnableHiddenFeatures>([](auto& f, Values& v) {
       // The reply byte 0x02 reads as enabled.
       bool enabled = false;
       if (!f.GetEnableHiddenFeatures(&enabled)) return false;
       v = {enabled};
       return true;
     }),
     0, {}, {0x02}, {1}},
    {"1E00 SetEnableHiddenFeatures", 0x1E00,
     op<IFeature1E00EnableHiddenFeatures>([](auto& f, Values&) { return f.SetEnableHiddenFeatures(true); }), 1, {1},
     {}, {}},
    {"2005 GetSwapMode", 0x2005, op<IFeature2005ButtonSwapCancel>([](auto& f, Values& v) {
       // The swap mode 0x01 reads as true. The set row after it expects its own byte echoed in the
       // reply.
       bool swapped = false;
       if (!f.GetSwapMode(&swapped)) return false;
       v = {swapped};
       return true;
     }),
     0, {}, {0x01}, {1}},
    {"2005 SetSwapModeNow", 0x2005,
     op<IFeature2005ButtonSwapCancel>([](auto& f, Values&) { return f.SetSwapModeNow(true); }), 1, {0x01}, {0x01},
     {}},
    {"1800 SendTest", 0x1800, op<IFeature1800GenericTest>([](auto& f, Values& v) {
       // The four test bytes go out unchanged as parameters. Only the first two bytes of the
       // returned reply are compared, because the rest is padding.
       Bytes reply;
       if (!f.SendTest({0xA1, 0xA2, 0xA3, 0xA4}, &reply)) return false;
       v.assign(reply.begin(), reply.begin() + 2);
       return true;
     }),
     0, {0xA1, 0xA2, 0xA3, 0xA4}, {0x5A, 0x01}, {0x5A, 0x01}},
    {"1806 GetPropertyInfo", 0x1806, op<IFeature1806ConfigurableDeviceProperties>([](auto& f, Values& v) {
       // The reply echoes property 4, then gives the size word 0x0100, which is 256.
       unsigned size = 0;
       if (!f.GetPropertyInfo(4, &size)) return false;
       v = {size};
       return true;
     }),
     0, {4}, {4, 0x01, 0x00}, {256}},
    {"1806 ReadProperty", 0x1806, op<IFeature1806ConfigurableDeviceProperties>([](auto& f, Values& v) {
       // Property 4 at offset 13; the reply echoes both, then a count of 2 and the two bytes 'A'
       // and 'B'. Only the counted bytes are returned.
       Bytes chunk;
       if (!f.ReadProperty(4, 13, &chunk)) return false;
       v.assign(chunk.begin(), chunk.end());
       return true;
     }),
     2, {4, 13}, {4, 13, 2, 'A', 'B'}, {'A', 'B'}},
    {"1806 WriteProperty", 0x1806, op<IFeature1806ConfigurableDeviceProperties>([](auto& f, Values&) {
       // A write sends property, offset, byte count 3 and then the data.
       return f.WriteProperty(4, 0, {'X', 'Y', 'Z'});
     }),
     3, {4, 0, 3, 'X', 'Y', 'Z'}, {}, {}},
    {"1814 GetHostInfo", 0x1814, op<IFeature1814ChangeHost>([](auto& f, Values& v) {
       // Two bytes: host count 3 and current host 1.
       Byte count = 0, current = 0;
       if (!f.GetHostInfo(&count, &current)) return false;
       v = {count, current};
       return true;
     }),
     0, {}, {3, 1}, {3, 1}},
    {"1814 SetCurrentHost", 0x1814, op<IFeature1814ChangeHost>([](auto& f, Values&) { return f.SetCurrentHost(2); }),
     1, {2}, {}, {}},
    {"1814 GetCookies", 0x1814, op<IFeature1814ChangeHost>([](auto& f, Values& v) {
       // A count prefix of 3 precedes the cookies; the zero cookie in the middle is kept, since
       // the count and not the value ends the list.
       std::vector<Byte> cookies;
       if (!f.GetCookies(&cookies)) return false;
       v.assign(cookies.begin(), cookies.end());
       return true;
     }),
     2, {}, {3, 0x11, 0x00, 0x7F}, {0x11, 0x00, 0x7F}},
    {"1814 SetCookie", 0x1814, op<IFeature1814ChangeHost>([](auto& f, Values&) { return f.SetCookie(1, 0x42); }), 3,
     {1, 0x42}, {}, {}},
    {"1981 GetBacklightDuration", 0x1981, op<IFeature1981KeyboardBacklight>([](auto& f, Values& v) {
       // The duration word 0x012C is 300 seconds. The setter after it sends 60 as the word {0x00,
       // 60}.
       std::uint16_t seconds = 0;
       if (!f.GetBacklightDuration(&seconds)) return false;
       v = {seconds};
       return true;
     }),
     0, {}, {0x01, 0x2C}, {300}},
    {"1981 SetBacklightDuration", 0x1981,
     op<IFeature1981KeyboardBacklight>([](auto& f, Values&) { return f.SetBacklightDuration(60); }), 1, {0x00, 60}, {},
     {}},
    {"2006 GetAxesOrientation", 0x2006, op<IFeature2006PointerAxesOrientation>([](auto& f, Values& v) {
       // One orientation byte from function 0; the setter sends its byte at function 1.
       Byte orientation = 0;
       if (!f.GetAxesOrientation(&orientation)) return false;
       v = {orientation};
       return true;
     }),
     0, {}, {0x02}, {2}},
    {"2006 SetAxesOrientation", 0x2006,
     op<IFeature2006PointerAxesOrientation>([](auto& f, Values&) { return f.SetAxesOrientation(3); }), 1, {3}, {}, {}},
    {"2110 GetRatchetControlMode", 0x2110, op<IFeature2110SmartShift>([](auto& f, Values& v) {
       // Mode and threshold, one byte each: 0x0F gives 15.
       Byte mode = 0, threshold = 0;
       if (!f.GetRatchetControlMode(&mode, &threshold)) return false;
       v = {mode, threshold};
       return true;
     }),
     0, {}, {0x02, 0x0F}, {2, 15}},
    {"2110 SetRatchetControlMode", 0x2110,
     op<IFeature2110SmartShift>([](auto& f, Values&) { return f.SetRatchetControlMode(1, 20); }), 1, {1, 20}, {}, {}},
    {"2121 GetWheelCapability", 0x2121, op<IFeature2121HiResWheel>([](auto& f, Values& v) {
       // Multiplier 8 and flags 0x0C, which is 12.
       Byte multiplier = 0, flags = 0;
       if (!f.GetWheelCapability(&multiplier, &flags)) return false;
       v = {multiplier, flags};
       return true;
     }),
     0, {}, {8, 0x0C}, {8, 12}},
    {"2121 GetWheelMode", 0x2121, op<IFeature2121HiResWheel>([](auto& f, Values& v) {
       // The wheel mode byte 0x06 is returned whole, without splitting into flags.
       Byte mode = 0;
       if (!f.GetWheelMode(&mode)) return false;
       v = {mode};
       return true;
     }),
     1, {}, {0x06}, {6}},
    {"2121 SetWheelMode", 0x2121, op<IFeature2121HiResWheel>([](auto& f, Values&) {
       // The expected parameter shows kHighResolution going out as 0x02.
       return f.SetWheelMode(IFeature2121HiResWheel::kHighResolution);
     }),
     2, {0x02}, {}, {}},
    {"2121 GetRatchetSwitchState", 0x2121, op<IFeature2121HiResWheel>([](auto& f, Values& v) {
       // The ratchet switch is function 3; 0x01 gives true.
       bool ratchet = false;
       if (!f.GetRatchetSwitchState(&ratchet)) return false;
       v = {ratchet};
       return true;
     }),
     3, {}, {0x01}, {1}},
    {"2130 GetWheelMode", 0x2130, op<IFeature2130RatchetWheel>([](auto& f, Values& v) {
       // The 2130 wheel mode is function 0; its setter is function 1.
       Byte mode = 0;
       if (!f.GetWheelMode(&mode)) return false;
       v = {mode};
       return true;
     }),
     0, {}, {0x01}, {1}},
    {"2130 SetWheelMode", 0x2130, op<IFeature2130RatchetWheel>([](auto& f, Values&) { return f.SetWheelMode(2); }), 1,
     {2}, {}, {}},
    {"2240 StartShutterCalibration", 0x2240,
     op<IFeature2240SurfaceTuning>([](auto& f, Values&) { return f.StartShutterCalibration(); }), 0, {}, {}, {}},
    {"2240 StartSqualCalibration", 0x2240,
     op<IFeature2240SurfaceTuning>([](auto& f, Values&) { return f.StartSqualCalibration(); }), 1, {}, {}, {}},
    {"2240 GetSurfaceCount", 0x2240, op<IFeature2240SurfaceTuning>([](auto& f, Values& v) {
       // The two calibration starts above take no parameters and use functions 0 and 1; the
       // surface count is function 2.
       Byte value = 0;
       if (!f.GetSurfaceCount(&value)) return false;
       v = {value};
       return true;
     }),
     2, {}, {3}, {3}},
    {"2240 GetSurface", 0x2240, op<IFeature2240SurfaceTuning>([](auto& f, Values& v) {
       // The current surface is function 3; its setter, function 4, sends one byte.
       Byte value = 0;
       if (!f.GetSurface(&value)) return false;
       v = {value};
       return true;
     }),
     3, {}, {1}, {1}},
    {"2240 SetSurface", 0x2240, op<IFeature2240SurfaceTuning>([](auto& f, Values&) { return f.SetSurface(2); }), 4,
     {2}, {}, {}},
    {"2240 GetLiftOffDistance", 0x2240, op<IFeature2240SurfaceTuning>([](auto& f, Values& v) {
       // Lift-off distance is function 5 and its setter is function 6.
       Byte value = 0;
       if (!f.GetLiftOffDistance(&value)) return false;
       v = {value};
       return true;
     }),
     5, {}, {0x02}, {2}},
    {"2240 SetLiftOffDistance", 0x2240,
     op<IFeature2240SurfaceTuning>([](auto& f, Values&) { return f.SetLiftOffDistance(1); }), 6, {1}, {}, {}},
    {"2400 IsHybridEngineEnabled", 0x2400, op<IFeature2400HybridTracking>([](auto& f, Values& v) {
       // 0x01 reads as the hybrid engine enabled. Disabling in the next row sends 0.
       bool enabled = false;
       if (!f.IsHybridEngineEnabled(&enabled)) return false;
       v = {enabled};
       return true;
     }),
     0, {}, {0x01}, {1}},
    {"2400 EnableHybridEngine", 0x2400,
     op<IFeature2400HybridTracking>([](auto& f, Values&) { return f.EnableHybridEngine(false); }), 1, {0}, {}, {}},
    {"2400 GetHybridReportingMode", 0x2400, op<IFeature2400HybridTracking>([](auto& f, Values& v) {
       // The reporting mode is function 2; its setter is function 3.
       Byte mode = 0;
       if (!f.GetHybridReportingMode(&mode)) return false;
       v = {mode};
       return true;
     }),
     2, {}, {0x02}, {2}},
    {"2400 SetHybridReportingMode", 0x2400,
     op<IFeature2400HybridTracking>([](auto& f, Values&) { return f.SetHybridReportingMode(1); }), 3, {1}, {}, {}},
    {"2201 GetSensorCount", 0x2201, op<IFeature2201AdjustableDPI>([](auto& f, Values& v) {
       // The sensor count is one byte at function 0.
       unsigned count = 0;
       if (!f.GetSensorCount(&count)) return false;
       v = {count};
       return true;
     }),
     0, {}, {2}, {2}},
    {"2201 GetSensorDPIList", 0x2201, op<IFeature2201AdjustableDPI>([](auto& f, Values& v) {
       // Sensor 1; the reply echoes 1, gives a count of 3, then three words: 0x0190 is 400, 0x0320
       // is 800 and 0x0C80 is 3200.
       std::vector<std::uint16_t> dpis;
       if (!f.GetSensorDPIList(1, &dpis)) return false;
       v.assign(dpis.begin(), dpis.end());
       return true;
     }),
     1, {1}, {1, 3, 0x01, 0x90, 0x03, 0x20, 0x0C, 0x80}, {400, 800, 3200}},
    {"2201 GetSensorDPIList empty", 0x2201, op<IFeature2201AdjustableDPI>([](auto& f, Values& v) {
       // The list starts with one stale entry, and a count of 0 leaves it empty, which shows that
       // a successful call replaces the list.
       std::vector<std::uint16_t> dpis{1};
       if (!f.GetSensorDPIList(0, &dpis)) return false;
       v.assign(dpis.begin(), dpis.end());
       return true;
     }),
     1, {0}, {0, 0}, {}},
    {"2201 GetSensorDPI", 0x2201, op<IFeature2201AdjustableDPI>([](auto& f, Values& v) {
       // Sensor 1 is echoed, then the word 0x0640, which is 1600.
       std::uint16_t dpi = 0;
       if (!f.GetSensorDPI(1, &dpi)) return false;
       v = {dpi};
       return true;
     }),
     2, {1}, {1, 0x06, 0x40}, {1600}},
    {"2201 GetDefaultDPI", 0x2201, op<IFeature2201AdjustableDPI>([](auto& f, Values& v) {
       // The default DPI uses function 3 and the same echo layout: 0x0320 is 800.
       std::uint16_t dpi = 0;
       if (!f.GetDefaultDPI(0, &dpi)) return false;
       v = {dpi};
       return true;
     }),
     3, {0}, {0, 0x03, 0x20}, {800}},
    {"2201 SetSensorDPI", 0x2201,
     op<IFeature2201AdjustableDPI>([](auto& f, Values&) { return f.SetSensorDPI(1, 0x1234); }), 4, {1, 0x12, 0x34}, {},
     {}},
    {"2201 IsSensorDPISupported", 0x2201, op<IFeature2201AdjustableDPI>([](auto& f, Values& v) {
       // The support check asks for the function-1 list and searches it: {400, 800} holds 800, so
       // the result is true.
       bool yes = false;
       if (!f.IsSensorDPISupported(0, 800, &yes)) return false;
       v = {yes};
       return true;
     }),
     1, {0}, {0, 2, 0x01, 0x90, 0x03, 0x20}, {1}},
    {"2205 GetPointerScalingValue", 0x2205, op<IFeature2205PointerMotionScaling>([](auto& f, Values& v) {
       // The scaling word 0x0102 is returned as is. Setting 0xABCD sends {0xAB, 0xCD}.
       std::uint16_t value = 0;
       if (!f.GetPointerScalingValue(&value)) return false;
       v = {value};
       return true;
     }),
     0, {}, {0x01, 0x02}, {0x0102}},
    {"2205 SetPointerScalingValue", 0x2205,
     op<IFeature2205PointerMotionScaling>([](auto& f, Values&) { return f.SetPointerScalingValue(0xABCD); }), 1,
     {0xAB, 0xCD}, {}, {}},
    {"2230 GetAngleSnapping", 0x2230, op<IFeature2230AngleSnapping>([](auto& f, Values& v) {
       // The output starts as true, so decoding 0 as false shows the value is written.
       bool enabled = true;
       if (!f.GetAngleSnapping(&enabled)) return false;
       v = {enabled};
       return true;
     }),
     0, {}, {0x00}, {0}},
    {"2230 SetAngleSnapping", 0x2230,
     op<IFeature2230AngleSnapping>([](auto& f, Values&) { return f.SetAngleSnapping(false); }), 1, {0}, {}, {}},
    {"40A0 GetFnInversion", 0x40A0, op<IFeature40A0FnInversion>([](auto& f, Values& v) {
       // Fn inversion 0x01 reads as true; the setter sends 1 at function 1.
       bool inverted = false;
       if (!f.GetFnInversion(&inverted)) return false;
       v = {inverted};
       return true;
     }),
     0, {}, {0x01}, {1}},
    {"40A0 SetFnInversion", 0x40A0,
     op<IFeature40A0FnInversion>([](auto& f, Values&) { return f.SetFnInversion(true); }), 1, {1}, {}, {}},
    {"40A2 GetGlobalFnInversion", 0x40A2, op<IFeature40A2FnInversion>([](auto& f, Values& v) {
       // 0x01 reads as inverted. SetGlobalFnInversionNow, in the next row, expects the device to
       // echo the 0 it sent.
       bool inverted = false;
       if (!f.GetGlobalFnInversion(&inverted)) return false;
       v = {inverted};
       return true;
     }),
     0, {}, {0x01}, {1}},
    {"40A2 SetGlobalFnInversionNow", 0x40A2,
     op<IFeature40A2FnInversion>([](auto& f, Values&) { return f.SetGlobalFnInversionNow(false); }), 1, {0x00},
     {0x00}, {}},
    {"40A3 GetGlobalFnInversion", 0x40A3, op<IFeature40A3FnInversion>([](auto& f, Values& v) {
       // Two bools from two bytes: inverted 1, locked 0.
       bool inverted = false, locked = false;
       if (!f.GetGlobalFnInversion(&inverted, &locked)) return false;
       v = {inverted, locked};
       return true;
     }),
     0, {}, {0x01, 0x00}, {1, 0}},
    {"40A3 SetGlobalFnInversion", 0x40A3,
     op<IFeature40A3FnInversion>([](auto& f, Values&) { return f.SetGlobalFnInversion(true); }), 1, {1}, {}, {}},
    {"4220 GetLockState", 0x4220, op<IFeature4220LockKeyState>([](auto& f, Values& v) {
       // The lock state byte 0x05 is returned as 5.
       std::int16_t state = 0;
       if (!f.GetLockState(&state)) return false;
       v = {state};
       return true;
     }),
     0, {}, {0x05}, {5}},
    {"4521 GetCapabilities", 0x4521, op<IFeature4521DisableKeys>([](auto& f, Values& v) {
       // Disable-keys capabilities are one byte, 0x1F.
       Byte keys = 0;
       if (!f.GetCapabilities(&keys)) return false;
       v = {keys};
       return true;
     }),
     0, {}, {0x1F}, {0x1F}},
    {"4521 GetDisabledKeys", 0x4521, op<IFeature4521DisableKeys>([](auto& f, Values& v) {
       // The disabled-keys mask 0x09 is read unchanged from function 1.
       Byte keys = 0;
       if (!f.GetDisabledKeys(&keys)) return false;
       v = {keys};
       return true;
     }),
     1, {}, {0x09}, {0x09}},
    {"4521 SetDisabledKeysNow", 0x4521, op<IFeature4521DisableKeys>([](auto& f, Values&) {
       // The two constants OR to 0x11, which goes out as one byte, and the reply echoes it.
       return f.SetDisabledKeysNow(IFeature4521DisableKeys::kCapsLock | IFeature4521DisableKeys::kSystemKey);
     }),
     2, {0x11}, {0x11}, {}},
    {"4522 GetCapabilities", 0x4522, op<IFeature4522DKU>([](auto& f, Values& v) {
       // One capacity byte, 10. The rows after it send key lists as a count followed by the keys:
       // {2, 0x39, 0x53} and {1, 0x39}.
       Byte max_keys = 0;
       if (!f.GetCapabilities(&max_keys)) return false;
       v = {max_keys};
       return true;
     }),
     0, {}, {10}, {10}},
    {"4522 DisableKeys", 0x4522, op<IFeature4522DKU>([](auto& f, Values&) { return f.DisableKeys({0x39, 0x53}); }), 1,
     {2, 0x39, 0x53}, {}, {}},
    {"4522 EnableKeys", 0x4522, op<IFeature4522DKU>([](auto& f, Values&) { return f.EnableKeys({0x39}); }), 2,
     {1, 0x39}, {}, {}},
    {"4522 EnableAllKeys", 0x4522, op<IFeature4522DKU>([](auto& f, Values&) { return f.EnableAllKeys(); }), 3, {}, {},
     {}},
    {"4530 GetPlatform", 0x4530, op<IFeature4530DualPlatform>([](auto& f, Values& v) {
       // The platform byte goes into an int16 output; the setter sends one byte at function 1.
       std::int16_t platform = 0;
       if (!f.GetPlatform(&platform)) return false;
       v = {platform};
       return true;
     }),
     0, {}, {0x01}, {1}},
    {"4530 SetPlatform", 0x4530, op<IFeature4530DualPlatform>([](auto& f, Values&) { return f.SetPlatform(2); }), 1,
     {0x02}, {}, {}},
    {"4531 GetFeatureInfos", 0x4531, op<IFeature4531MultiPlatform>([](auto& f, Values& v) {
       // Platform count 3 and descriptor count 5.
       Byte platforms = 0, descriptors = 0;
       if (!f.GetFeatureInfos(&platforms, &descriptors)) return false;
       v = {platforms, descriptors};
       return true;
     }),
     0, {}, {3, 5}, {3, 5}},
    {"4531 GetPlatformDescriptor", 0x4531, op<IFeature4531MultiPlatform>([](auto& f, Values& v) {
       // Descriptor 2 is echoed, then platform 1 and the OS mask word 0x000C, which is 12.
       Byte platform = 0;
       std::uint16_t os_mask = 0;
       if (!f.GetPlatformDescriptor(2, &platform, &os_mask)) return false;
       v = {platform, os_mask};
       return true;
     }),
     1, {2}, {2, 1, 0x00, 0x0C}, {1, 12}},
    {"4531 GetHostPlatform", 0x4531, op<IFeature4531MultiPlatform>([](auto& f, Values& v) {
       // Host 1 is echoed, then platform 2. The lowercase setter after it sends host and platform
       // at function 3.
       Byte platform = 0;
       if (!f.GetHostPlatform(1, &platform)) return false;
       v = {platform};
       return true;
     }),
     2, {1}, {1, 2}, {2}},
    {"4531 setHostPlatform", 0x4531,
     op<IFeature4531MultiPlatform>([](auto& f, Values&) { return f.setHostPlatform(1, 2); }), 3, {1, 2}, {}, {}},
    {"4540 GetKeyboardLayout", 0x4540, op<IFeature4540KBLayout>([](auto& f, Values& v) {
       // The layout query goes out with cache mode 1, and 0x0C decodes as 12.
       unsigned layout = 0;
       if (!f.GetKeyboardLayout(&layout)) return false;
       v = {layout};
       return true;
     }),
     0, {}, {0x0C}, {12}, 1},
    {"4600 GetCapabilities", 0x4600, op<IFeature4600Crown>([](auto& f, Values& v) {
       // The crown's capabilities are one byte.
       Byte capabilities = 0;
       if (!f.GetCapabilities(&capabilities)) return false;
       v = {capabilities};
       return true;
     }),
     0, {}, {0x03}, {3}},
    {"4600 GetMode", 0x4600, op<IFeature4600Crown>([](auto& f, Values& v) {
       // The mode struct reads mode 1 and diverted 1. Setting {1, false} sends {1, 0}.
       IFeature4600Crown::CrownMode mode;
       if (!f.GetMode(&mode)) return false;
       v = {mode.mode, mode.diverted};
       return true;
     }),
     1, {}, {0x01, 0x01}, {1, 1}},
    {"4600 SetMode", 0x4600, op<IFeature4600Crown>([](auto& f, Values&) { return f.SetMode({1, false}); }), 2, {1, 0},
     {}, {}},
    {"6010 GetEnabledGestures", 0x6010, op<IFeature6010Gestures>([](auto& f, Values& v) {
       // The gesture mask word 0x0103 is 259. Setting 0x0204 sends {0x02, 0x04}.
       std::uint16_t mask = 0;
       if (!f.GetEnabledGestures(&mask)) return false;
       v = {mask};
       return true;
     }),
     0, {}, {0x01, 0x03}, {0x103}},
    {"6010 SetEnabledGestures", 0x6010,
     op<IFeature6010Gestures>([](auto& f, Values&) { return f.SetEnabledGestures(0x0204); }), 1, {0x02, 0x04}, {}, {}},
    {"6012 GetEnabledGestures", 0x6012, op<IFeature6012Gestures>([](auto& f, Values& v) {
       // The word 0x000F is 15; setting mask 1 sends {0x00, 0x01}.
       std::uint16_t mask = 0;
       if (!f.GetEnabledGestures(&mask)) return false;
       v = {mask};
       return true;
     }),
     0, {}, {0x00, 0x0F}, {15}},
    {"6012 SetEnabledGestures", 0x6012,
     op<IFeature6012Gestures>([](auto& f, Values&) { return f.SetEnabledGestures(1); }), 1, {0x00, 0x01}, {}, {}},
    {"6100 GetTouchpadInfo", 0x6100, op<IFeature6100TouchPadRawXY>([](auto& f, Values& v) {
       // Width 0x0400 is 1024 and height 0x0280 is 640.
       std::uint16_t width = 0, height = 0;
       if (!f.GetTouchpadInfo(&width, &height)) return false;
       v = {width, height};
       return true;
     }),
     0, {}, {0x04, 0x00, 0x02, 0x80}, {1024, 640}},
    {"6100 GetRawReportState", 0x6100, op<IFeature6100TouchPadRawXY>([](auto& f, Values& v) {
       // The raw report state is function 1; the setter is function 2.
       Byte state = 0;
       if (!f.GetRawReportState(&state)) return false;
       v = {state};
       return true;
     }),
     1, {}, {0x01}, {1}},
    {"6100 SetRawReportStateNow", 0x6100,
     op<IFeature6100TouchPadRawXY>([](auto& f, Values&) { return f.SetRawReportStateNow(1); }), 2, {1}, {}, {}},
    {"8010 GetCount", 0x8010, op<IFeature8010Gkey>([](auto& f, Values& v) {
       // The G-key count is one byte at function 0.
       unsigned count = 0;
       if (!f.GetCount(&count)) return false;
       v = {count};
       return true;
     }),
     0, {}, {12}, {12}},
    {"8010 GetPhysicalLayout", 0x8010, op<IFeature8010Gkey>([](auto& f, Values& v) {
       // The physical layout is function 1. Enabling software control sends 1 at function 2.
       Byte layout = 0;
       if (!f.GetPhysicalLayout(&layout)) return false;
       v = {layout};
       return true;
     }),
     1, {}, {0x03}, {3}},
    {"8010 EnableSoftwareControl", 0x8010,
     op<IFeature8010Gkey>([](auto& f, Values&) { return f.EnableSoftwareControl(true); }), 2, {1}, {}, {}},
    {"8020 GetCount", 0x8020, op<IFeature8020Mkeys>([](auto& f, Values& v) {
       // The M-key count is function 0. SetLeds sends its mask byte 0x05 at function 1.
       unsigned count = 0;
       if (!f.GetCount(&count)) return false;
       v = {count};
       return true;
     }),
     0, {}, {3}, {3}},
    {"8020 SetLeds", 0x8020, op<IFeature8020Mkeys>([](auto& f, Values&) { return f.SetLeds(0x05); }), 1, {0x05}, {},
     {}},
    {"8030 SetLed", 0x8030, op<IFeature8030MR>([](auto& f, Values&) { return f.SetLed(true); }), 0, {1}, {}, {}},
    {"8060 GetReportRateList", 0x8060, op<IFeature8060ReportRate>([](auto& f, Values& v) {
       // The list byte 0x8B is returned whole, as one value.
       Byte intervals = 0;
       if (!f.GetReportRateList(&intervals)) return false;
       v = {intervals};
       return true;
     }),
     0, {}, {0x8B}, {0x8B}},
    {"8060 GetReportRate", 0x8060, op<IFeature8060ReportRate>([](auto& f, Values& v) {
       // The current rate is function 1, and the setter is function 2.
       Byte interval = 0;
       if (!f.GetReportRate(&interval)) return false;
       v = {interval};
       return true;
     }),
     1, {}, {0x08}, {8}},
    {"8060 SetReportRate", 0x8060, op<IFeature8060ReportRate>([](auto& f, Values&) { return f.SetReportRate(1); }), 2,
     {0x01}, {}, {}},
    {"8080 GetInfo", 0x8080, op<IFeature8080PerKeyLighting>([](auto& f, Values& v) {
       // Key count 104 and flags 1. Function 2 is not used by any 8080 row: the setters use 1, 3,
       // 4 and 5.
       Byte keys = 0, flags = 0;
       if (!f.GetInfo(&keys, &flags)) return false;
       v = {keys, flags};
       return true;
     }),
     0, {}, {104, 0x01}, {104, 1}},
    {"8080 SetKeyColors", 0x8080, op<IFeature8080PerKeyLighting>([](auto& f, Values&) {
       // Two entries become a count of 2, then four bytes per entry: key, red, green, blue.
       return f.SetKeyColors({{4, 255, 0, 0}, {5, 0, 255, 0}});
     }),
     1, {2, 4, 255, 0, 0, 5, 0, 255, 0}, {}, {}},
    {"8080 SetRangeColor", 0x8080,
     op<IFeature8080PerKeyLighting>([](auto& f, Values&) { return f.SetRangeColor(1, 9, 10, 20, 30); }), 3,
     {1, 9, 10, 20, 30}, {}, {}},
    {"8080 FrameEnd", 0x8080, op<IFeature8080PerKeyLighting>([](auto& f, Values&) { return f.FrameEnd(true); }), 4, {1},
     {}, {}},
    {"8080 SetAllKeysColor", 0x8080,
     op<IFeature8080PerKeyLighting>([](auto& f, Values&) { return f.SetAllKeysColor(1, 2, 3); }), 5, {1, 2, 3}, {}, {}},
    {"8090 GetModeStatus", 0x8090, op<IFeature8090ModeStatus>([](auto& f, Values& v) {
       // Two status bytes, 0x01 and 0x80.
       Byte status0 = 0, status1 = 0;
       if (!f.GetModeStatus(&status0, &status1)) return false;
       v = {status0, status1};
       return true;
     }),
     0, {}, {0x01, 0x80}, {1, 0x80}},
    {"8100 GetOnboardProfilesInfo", 0x8100, op<IFeature8100OnboardProfiles>([](auto& f, Values& v) {
       // The nine-byte reply maps to eight values: seven single bytes, then the sector size word
       // 0x0100, which is 256.
       IFeature8100OnboardProfiles::Info i;
       if (!f.GetOnboardProfilesInfo(&i)) return false;
       v = {i.memory_model, i.profile_format, i.macro_format, i.profile_count, i.read_only_profile_count,
            i.button_count, i.sector_count, i.sector_size};
       return true;
     }),
     0, {}, {1, 3, 1, 5, 2, 11, 8, 0x01, 0x00}, {1, 3, 1, 5, 2, 11, 8, 256}},
    {"8100 SetOnboardMode", 0x8100,
     op<IFeature8100OnboardProfiles>([](auto& f, Values&) { return f.SetOnboardMode(true); }), 1, {1}, {}, {}},
    {"8100 IsOnboardMode", 0x8100, op<IFeature8100OnboardProfiles>([](auto& f, Values& v) {
       // The onboard mode is read from function 2; SetOnboardMode sends 1 at function 1.
       bool onboard = false;
       if (!f.IsOnboardMode(&onboard)) return false;
       v = {onboard};
       return true;
     }),
     2, {}, {0x01}, {1}},
    {"8100 SetActiveProfile", 0x8100,
     op<IFeature8100OnboardProfiles>([](auto& f, Values&) { return f.SetActiveProfile({1, 2}); }), 3, {1, 2}, {}, {}},
    {"8100 GetActiveProfile", 0x8100, op<IFeature8100OnboardProfiles>([](auto& f, Values& v) {
       // Memory 1 and page 3; sector() joins them as 0x0103, the memory byte high and the page
       // byte low.
       IFeature8100OnboardProfiles::ProfileId profile;
       if (!f.GetActiveProfile(&profile)) return false;
       v = {profile.memory, profile.page, profile.sector()};
       return true;
     }),
     4, {}, {0x01, 0x03}, {1, 3, 0x0103}},
    {"8100 ReadData", 0x8100, op<IFeature8100OnboardProfiles>([](auto& f, Values& v) {
       // Both arguments go out as big-endian words, and all 16 reply bytes are returned as data.
       Bytes data;
       if (!f.ReadData(0x0002, 0x0120, &data)) return false;
       v.assign(data.begin(), data.end());
       return true;
     }),
     5, {0x00, 0x02, 0x01, 0x20}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    {"8100 BeginWrite", 0x8100,
     op<IFeature8100OnboardProfiles>([](auto& f, Values&) { return f.BeginWrite(0x0002, 0x0010, 0x0104); }), 6,
     {0x00, 0x02, 0x00, 0x10, 0x01, 0x04}, {}, {}},
    {"8100 WriteData", 0x8100,
     op<IFeature8100OnboardProfiles>([](auto& f, Values&) { return f.WriteData({0xA1, 0xA2, 0xA3, 0xA4, 0xA5}); }), 7,
     {0xA1, 0xA2, 0xA3, 0xA4, 0xA5}, {}, {}},
    {"8100 EndWrite", 0x8100, op<IFeature8100OnboardProfiles>([](auto& f, Values&) { return f.EndWrite(); }), 8, {},
     {}, {}},
    {"8100 ExecuteMacro", 0x8100,
     op<IFeature8100OnboardProfiles>([](auto& f, Values&) { return f.ExecuteMacro(0x0003, 0x0040); }), 9,
     {0x00, 0x03, 0x00, 0x40}, {}, {}},
    {"8100 GetCRC", 0x8100, op<IFeature8100OnboardProfiles>([](auto& f, Values& v) {
       // The write rows above send BeginWrite's three words and WriteData's raw bytes; EndWrite
       // sends nothing. The CRC request sends its word 0x0101 and decodes 0xBEEF.
       std::uint16_t crc = 0;
       if (!f.GetCRC(0x0101, &crc)) return false;
       v = {crc};
       return true;
     }),
     10, {0x01, 0x01}, {0xBE, 0xEF}, {0xBEEF}},
    {"8100 GetActiveProfileResolution", 0x8100, op<IFeature8100OnboardProfiles>([](auto& f, Values& v) {
       // Resolution is function 11; the setter, function 12, sends one byte.
       Byte resolution = 0;
       if (!f.GetActiveProfileResolution(&resolution)) return false;
       v = {resolution};
       return true;
     }),
     11, {}, {3}, {3}},
    {"8100 SetActiveProfileResolution", 0x8100,
     op<IFeature8100OnboardProfiles>([](auto& f, Values&) { return f.SetActiveProfileResolution(4); }), 12, {4}, {},
     {}},
    {"8110 GetCount", 0x8110, op<IFeature8110MouseButtonSpy>([](auto& f, Values& v) {
       // The button count is one byte. StartSpy and StopSpy, after it, take no parameters.
       unsigned count = 0;
       if (!f.GetCount(&count)) return false;
       v = {count};
       return true;
     }),
     0, {}, {5}, {5}},
    {"8110 StartSpy", 0x8110, op<IFeature8110MouseButtonSpy>([](auto& f, Values&) { return f.StartSpy(); }), 1, {}, {},
     {}},
    {"8110 StopSpy", 0x8110, op<IFeature8110MouseButtonSpy>([](auto& f, Values&) { return f.StopSpy(); }), 2, {}, {},
     {}},
    {"8110 GetRemapping", 0x8110, op<IFeature8110MouseButtonSpy>([](auto& f, Values& v) {
       // A count of 3 precedes the mapping {2, 1, 3}. SetRemapping, after it, sends the same
       // count-first layout.
       std::vector<Byte> map;
       if (!f.GetRemapping(&map)) return false;
       v.assign(map.begin(), map.end());
       return true;
     }),
     3, {}, {3, 2, 1, 3}, {2, 1, 3}},
    {"8110 SetRemapping", 0x8110,
     op<IFeature8110MouseButtonSpy>([](auto& f, Values&) { return f.SetRemapping({2, 1}); }), 4, {2, 2, 1}, {}, {}},
    {"8120 GetSlotCount", 0x8120, op<IFeature8120GamingAttachments>([](auto& f, Values& v) {
       // The slot count is one byte at function 0.
       unsigned count = 0;
       if (!f.GetSlotCount(&count)) return false;
       v = {count};
       return true;
     }),
     0, {}, {2}, {2}},
    {"8120 GetAttachments", 0x8120, op<IFeature8120GamingAttachments>([](auto& f, Values& v) {
       // A count of 2 precedes type/id pairs, so the values come out flat: type 1 id 9, then type
       // 3 id 4.
       std::vector<AttachmentId> attached;
       if (!f.GetAttachments(&attached)) return false;
       for (const AttachmentId& a : attached) v.insert(v.end(), {a.type, a.id});
       return true;
     }),
     1, {}, {2, 1, 9, 3, 4}, {1, 9, 3, 4}},
    {"8120 IsAttached", 0x8120, op<IFeature8120GamingAttachments>([](auto& f, Values& v) {
       // This check reuses the function-1 list. One entry of type 3 is present, so asking for type
       // 3 gives true.
       bool weight = false;
       if (!f.IsAttached(3, &weight)) return false;
       v = {weight};
       return true;
     }),
     1, {}, {1, 3, 1}, {1}},
    {"8111 GetLatencyCapabilities", 0x8111, op<IFeature8111LatencyMonitoring>([](auto& f, Values& v) {
       // The latency flags byte is returned unchanged.
       Byte flags = 0;
       if (!f.GetLatencyCapabilities(&flags)) return false;
       v = {flags};
       return true;
     }),
     0, {}, {0x01}, {1}},
    {"8111 IsLatencyMonitoringSupported", 0x8111, op<IFeature8111LatencyMonitoring>([](auto& f, Values& v) {
       // This shares function 0 with the capabilities row. A flags byte of 0x02 gives false, and
       // since the output starts as true, the row shows it is written.
       bool supported = true;
       if (!f.IsLatencyMonitoringSupported(&supported)) return false;
       v = {supported};
       return true;
     }),
     0, {}, {0x02}, {0}},
    {"8123 GetInfo", 0x8123, op<IFeature8123ForceFeedback>([](auto& f, Values& v) {
       // Slot count 16 and flags 1.
       Byte slots = 0, flags = 0;
       if (!f.GetInfo(&slots, &flags)) return false;
       v = {slots, flags};
       return true;
     }),
     0, {}, {16, 0x01}, {16, 1}},
    {"8123 ResetAll", 0x8123, op<IFeature8123ForceFeedback>([](auto& f, Values&) { return f.ResetAll(); }), 1, {}, {},
     {}},
    {"8123 DownloadEffect", 0x8123, op<IFeature8123ForceFeedback>([](auto& f, Values& v) {
       // The five effect bytes go out as is at function 3, and the reply's single byte is the
       // slot, 7. Function 2 is not used by any row.
       Byte slot = 0;
       if (!f.DownloadEffect({0x01, 0x02, 0x03, 0x04, 0x05}, &slot)) return false;
       v = {slot};
       return true;
     }),
     3, {0x01, 0x02, 0x03, 0x04, 0x05}, {7}, {7}},
    {"8123 SetEffectState", 0x8123,
     op<IFeature8123ForceFeedback>([](auto& f, Values&) { return f.SetEffectState(7, 1); }), 4, {7, 1}, {}, {}},
    {"8123 DestroyEffect", 0x8123, op<IFeature8123ForceFeedback>([](auto& f, Values&) { return f.DestroyEffect(7); }),
     5, {7}, {}, {}},
    {"8123 GetAperture", 0x8123, op<IFeature8123ForceFeedback>([](auto& f, Values& v) {
       // 0x0384 is 900 degrees. Setting 270 sends {0x01, 0x0E}, since 0x010E is 270.
       std::uint16_t degrees = 0;
       if (!f.GetAperture(&degrees)) return false;
       v = {degrees};
       return true;
     }),
     6, {}, {0x03, 0x84}, {900}},
    {"8123 SetAperture", 0x8123, op<IFeature8123ForceFeedback>([](auto& f, Values&) { return f.SetAperture(270); }),
     7, {0x01, 0x0E}, {}, {}},
    {"8123 GetGlobalGains", 0x8123, op<IFeature8123ForceFeedback>([](auto& f, Values& v) {
       // Gain 200 and boost 10, one byte each.
       Byte gain = 0, boost = 0;
       if (!f.GetGlobalGains(&gain, &boost)) return false;
       v = {gain, boost};
       return true;
     }),
     8, {}, {200, 10}, {200, 10}},
    {"8300 getSidetoneLevel", 0x8300, op<IFeature8300Sidetone>([](auto& f, Values& v) {
       // The sidetone methods are lowercase and use functions 0 and 1.
       Byte level = 0;
       if (!f.getSidetoneLevel(&level)) return false;
       v = {level};
       return true;
     }),
     0, {}, {75}, {75}},
    {"8300 setSidetoneLevel", 0x8300,
     op<IFeature8300Sidetone>([](auto& f, Values&) { return f.setSidetoneLevel(30); }), 1, {30}, {}, {}},
    {"0007 GetFriendlyNameLen", 0x0007, op<IFeature0007DeviceFriendlyName>([](auto& f, Values& v) {
       // Three length bytes: current 5, maximum 32 and default 7.
       Byte length = 0, max_length = 0, default_length = 0;
       if (!f.GetFriendlyNameLen(&length, &max_length, &default_length)) return false;
       v = {length, max_length, default_length};
       return true;
     }),
     0, {}, {5, 32, 7}, {5, 32, 7}},
    // A chunk is the rest of the reply after the echoed offset, padding included.
    {"0007 GetFriendlyNameChunk", 0x0007, op<IFeature0007DeviceFriendlyName>([](auto& f, Values& v) {
       // The reply is only the echoed 15, yet the chunk is 15 bytes long: the padded long reply
       // has 16 bytes, and one of them is the echo.
       Bytes chunk;
       if (!f.GetFriendlyNameChunk(15, &chunk)) return false;
       v = {static_cast<long long>(chunk.size())};
       return true;
     }),
     1, {15}, {15}, {15}},
    {"0007 GetDefaultFriendlyNameChunk", 0x0007, op<IFeature0007DeviceFriendlyName>([](auto& f, Values& v) {
       // The default-name chunk uses function 2 and gives the same 15-byte size at offset 0.
       Bytes chunk;
       if (!f.GetDefaultFriendlyNameChunk(0, &chunk)) return false;
       v = {static_cast<long long>(chunk.size())};
       return true;
     }),
     2, {0}, {0}, {15}},
    {"0007 SetFriendlyName chunk", 0x0007, op<IFeature0007DeviceFriendlyName>([](auto& f, Values& v) {
       // Writing "ab" at offset 15 sends the offset and then the bytes; the reply byte 17, which
       // is 15 plus 2, becomes the length output.
       Byte length = 0;
       if (!f.SetFriendlyName(15, {'a', 'b'}, &length)) return false;
       v = {length};
       return true;
     }),
     3, {15, 'a', 'b'}, {17}, {17}},
    {"0007 ResetFriendlyName", 0x0007, op<IFeature0007DeviceFriendlyName>([](auto& f, Values& v) {
       // The reset takes no parameters, and its reply byte 7 is the length.
       Byte length = 0;
       if (!f.ResetFriendlyName(&length)) return false;
       v = {length};
       return true;
     }),
     4, {}, {7}, {7}},
    {"1300 GetLEDCount", 0x1300, op<IFeature1300LEDControl>([](auto& f, Values& v) {
       // The LED count is one byte.
       Byte count = 0;
       if (!f.GetLEDCount(&count)) return false;
       v = {count};
       return true;
     }),
     0, {}, {4}, {4}},
    {"1300 GetLEDInfo", 0x1300, op<IFeature1300LEDControl>([](auto& f, Values& v) {
       // LED 2 is echoed, then type 1, physical 3 and the modes word 0x013F.
       IFeature1300LEDControl::LEDInfo info;
       if (!f.GetLEDInfo(2, &info)) return false;
       v = {info.type, info.physical, info.modes};
       return true;
     }),
     1, {2}, {2, 1, 3, 0x01, 0x3F}, {1, 3, 0x13F}},
    {"1300 HasSWControl", 0x1300, op<IFeature1300LEDControl>([](auto& f, Values& v) {
       // 0x01 reads as software control being available; enabling it sends 1 at function 3.
       bool software = false;
       if (!f.HasSWControl(&software)) return false;
       v = {software};
       return true;
     }),
     2, {}, {0x01}, {1}},
    {"1300 SetSWControl", 0x1300, op<IFeature1300LEDControl>([](auto& f, Values&) { return f.SetSWControl(true); }), 3,
     {1}, {}, {}},
    {"1300 GetLEDState", 0x1300, op<IFeature1300LEDControl>([](auto& f, Values& v) {
       // LED 2 is echoed, then mode 2 and period 0x01F4, which is 500. SetLEDState, two rows on,
       // sends the same mode/period layout after its index.
       IFeature1300LEDControl::LEDState state;
       if (!f.GetLEDState(2, &state)) return false;
       v = {state.mode, state.period};
       return true;
     }),
     4, {2}, {2, 2, 0x01, 0xF4}, {2, 500}},
    {"1300 GetLEDStateAdditionalInfo", 0x1300, op<IFeature1300LEDControl>([](auto& f, Values& v) {
       // After the echoed index, the byte 2 matches the two info bytes returned. Only 10 and 11
       // are kept, and the padding is dropped.
       Bytes info;
       if (!f.GetLEDStateAdditionalInfo(2, &info)) return false;
       v.assign(info.begin(), info.end());
       return true;
     }),
     5, {2}, {2, 2, 0x0A, 0x0B}, {10, 11}},
    {"1300 SetLEDState", 0x1300,
     op<IFeature1300LEDControl>([](auto& f, Values&) { return f.SetLEDState(1, {2, 500}); }), 6, {1, 2, 0x01, 0xF4},
     {}, {}},
    {"1300 GetNvConfig", 0x1300, op<IFeature1300LEDControl>([](auto& f, Values& v) {
       // The non-volatile config flags are function 7; the setter is function 8.
       Byte flags = 0;
       if (!f.GetNvConfig(&flags)) return false;
       v = {flags};
       return true;
     }),
     7, {}, {0x01}, {1}},
    {"1300 SetNvConfig", 0x1300, op<IFeature1300LEDControl>([](auto& f, Values&) { return f.SetNvConfig(1); }), 8, {1},
     {}, {}},
    {"1815 GetFeatureInfos", 0x1815, op<IFeature1815HostsInfos>([](auto& f, Values& v) {
       // Capabilities 1, host count 3 and current host 2.
       Byte capabilities = 0, count = 0, current = 0;
       if (!f.GetFeatureInfos(&capabilities, &count, &current)) return false;
       v = {capabilities, count, current};
       return true;
     }),
     0, {}, {1, 3, 2}, {1, 3, 2}},
    {"1815 GetHostInfos", 0x1815, op<IFeature1815HostsInfos>([](auto& f, Values& v) {
       // Host 1 is echoed, then paired 1, bus 2, pages 3, name length 9 and maximum 32. The
       // multi-step host-name read relies on this layout for its length.
       IFeature1815HostsInfos::HostInfo info;
       if (!f.GetHostInfos(1, &info)) return false;
       v = {info.paired, info.bus, info.descriptor_pages, info.name_length, info.name_max_length};
       return true;
     }),
     1, {1}, {1, 1, 2, 3, 9, 32}, {1, 2, 3, 9, 32}},
    {"1815 GetHostDescriptor", 0x1815, op<IFeature1815HostsInfos>([](auto& f, Values& v) {
       // Two echoed bytes, host and page, leave 14 bytes of the 16-byte padded reply as the page.
       Bytes page;
       if (!f.GetHostDescriptor(1, 2, &page)) return false;
       v = {static_cast<long long>(page.size())};
       return true;
     }),
     2, {1, 2}, {1, 2}, {14}},
    {"1815 DeleteHost", 0x1815, op<IFeature1815HostsInfos>([](auto& f, Values&) { return f.DeleteHost(2); }), 3, {2},
     {}, {}},
    {"1815 GetHostFriendlyName", 0x1815, op<IFeature1815HostsInfos>([](auto& f, Values& v) {
       // A host-name chunk likewise echoes host and offset, so 14 bytes remain.
       Bytes chunk;
       if (!f.GetHostFriendlyName(1, 14, &chunk)) return false;
       v = {static_cast<long long>(chunk.size())};
       return true;
     }),
     4, {1, 14}, {1, 14}, {14}},
    {"1815 SetHostFriendlyName", 0x1815, op<IFeature1815HostsInfos>([](auto& f, Values& v) {
       // Host, offset and text are sent. The reply echoes host 1, and its next byte, 2, is the
       // length output.
       Byte length = 0;
       if (!f.SetHostFriendlyName(1, 0, {'P', 'C'}, &length)) return false;
       v = {length};
       return true;
     }),
     5, {1, 0, 'P', 'C'}, {1, 2}, {2}},
    {"1815 MoveHost", 0x1815, op<IFeature1815HostsInfos>([](auto& f, Values&) { return f.MoveHost(2, 0); }), 6, {2, 0},
     {}, {}},
    {"1815 GetHostOSVersion", 0x1815, op<IFeature1815HostsInfos>([](auto& f, Values& v) {
       // Host 1 is echoed, then type 2, major 6, minor 1 and build 0x1234. In the next row, build
       // 19045 goes out as 0x4A65.
       IFeature1815HostsInfos::OSVersion version;
       if (!f.GetHostOSVersion(1, &version)) return false;
       v = {version.type, version.major, version.minor, version.build};
       return true;
     }),
     7, {1}, {1, 2, 6, 1, 0x12, 0x34}, {2, 6, 1, 0x1234}},
    {"1815 SetHostOSVersion", 0x1815,
     op<IFeature1815HostsInfos>([](auto& f, Values&) { return f.SetHostOSVersion(0, {1, 10, 0, 19045}); }), 8,
     {0, 1, 10, 0, 0x4A, 0x65}, {}, {}},
    {"1BC0 SetUsageReporting", 0x1BC0,
     op<IFeature1BC0ReportHIDUsages>([](auto& f, Values&) { return f.SetUsageReporting(0x02); }), 2, {0x02}, {}, {}},
    {"1BC0 EnableUsageReporting", 0x1BC0,
     op<IFeature1BC0ReportHIDUsages>([](auto& f, Values&) { return f.EnableUsageReporting(); }), 2, {0x03}, {}, {}},
    {"1BC0 DisableUsageReporting", 0x1BC0,
     op<IFeature1BC0ReportHIDUsages>([](auto& f, Values&) { return f.DisableUsageReporting(); }), 2, {0x00}, {}, {}},
    {"1F1F GetCount", 0x1F1F, op<IFeature1F1FFirmwareProperties>([](auto& f, Values& v) {
       // The three 1BC0 rows above all send function 2: SetUsageReporting(0x02) sends 0x02, the
       // enable call sends 0x03 and the disable call sends 0x00.
       Byte count = 0;
       if (!f.GetCount(&count)) return false;
       v = {count};
       return true;
     }),
     0, {}, {3}, {3}},
    {"1F1F GetPropertyInfo", 0x1F1F, op<IFeature1F1FFirmwareProperties>([](auto& f, Values& v) {
       // Index 1 gives id 0x10, flags 7 and size word 0x0020, which is 32. This is the same info
       // layout used to build the property objects.
       IFeature1F1FFirmwareProperties::PropertyInfo info;
       if (!f.GetPropertyInfo(1, &info)) return false;
       v = {info.property_id, info.flags, info.size};
       return true;
     }),
     1, {1}, {0x10, 0x07, 0x00, 0x20}, {16, 7, 32}},
    {"1F1F ReadProperty", 0x1F1F, op<IFeature1F1FFirmwareProperties>([](auto& f, Values& v) {
       // The id is followed by the two-byte offset 0x0102. The reply echoes those three bytes,
       // then a count of 2, then the data.
       Bytes chunk;
       if (!f.ReadProperty(0x10, 0x0102, &chunk)) return false;
       v.assign(chunk.begin(), chunk.end());
       return true;
     }),
     2, {0x10, 0x01, 0x02}, {0x10, 0x01, 0x02, 2, 0xAA, 0xBB}, {0xAA, 0xBB}},
    {"1F1F WriteProperty", 0x1F1F,
     op<IFeature1F1FFirmwareProperties>([](auto& f, Values&) { return f.WriteProperty(0x10, 12, {1, 2, 3}); }), 3,
     {0x10, 0x00, 12, 3, 1, 2, 3}, {}, {}},
    {"1F1F SetNotification", 0x1F1F,
     op<IFeature1F1FFirmwareProperties>([](auto& f, Values&) { return f.SetNotification(0x10, true); }), 4, {0x10, 1},
     {}, {}},
    {"1F1F ResetProperty", 0x1F1F,
     op<IFeature1F1FFirmwareProperties>([](auto& f, Values&) { return f.ResetProperty(0x10); }), 5, {0x10}, {}, {}},
    {"1F1F CommitProperties", 0x1F1F,
     op<IFeature1F1FFirmwareProperties>([](auto& f, Values&) { return f.CommitProperties(); }), 6, {}, {}, {}},
    {"1F20 GetCapabilities", 0x1F20, op<IFeature1F20ADCMeasurement>([](auto& f, Values& v) {
       // Channel count 2 and flags 1.
       Byte channels = 0, flags = 0;
       if (!f.GetCapabilities(&channels, &flags)) return false;
       v = {channels, flags};
       return true;
     }),
     0, {}, {2, 0x01}, {2, 1}},
    {"1F20 GetMeasurement", 0x1F20, op<IFeature1F20ADCMeasurement>([](auto& f, Values& v) {
       // Channel 1 is echoed, then 0x0FA0, which is 4000 mV.
       std::uint16_t millivolts = 0;
       if (!f.GetMeasurement(1, &millivolts)) return false;
       v = {millivolts};
       return true;
     }),
     1, {1}, {1, 0x0F, 0xA0}, {4000}},
    {"1F20 GetDeviceState", 0x1F20, op<IFeature1F20ADCMeasurement>([](auto& f, Values& v) {
       // Voltage 0x0E74 is 3700 mV, then level 60 and status 1.
       IFeature1F20ADCMeasurement::DeviceState state;
       if (!f.GetDeviceState(&state)) return false;
       v = {state.voltage_mv, state.level, state.status};
       return true;
     }),
     2, {}, {0x0E, 0x74, 60, 1}, {3700, 60, 1}},
    {"1F20 GetReportThresholds", 0x1F20, op<IFeature1F20ADCMeasurement>([](auto& f, Values& v) {
       // Low threshold 0x0DAC is 3500 and high 0x1068 is 4200. The setter sends the same two
       // words.
       std::uint16_t low = 0, high = 0;
       if (!f.GetReportThresholds(&low, &high)) return false;
       v = {low, high};
       return true;
     }),
     3, {}, {0x0D, 0xAC, 0x10, 0x68}, {3500, 4200}},
    {"1F20 SetReportThresholds", 0x1F20,
     op<IFeature1F20ADCMeasurement>([](auto& f, Values&) { return f.SetReportThresholds(3500, 4200); }), 4,
     {0x0D, 0xAC, 0x10, 0x68}, {}, {}},
    {"6500 GetGestureCount", 0x6500, op<IFeature6500Gestures>([](auto& f, Values& v) {
       // The gesture count is one byte.
       Byte count = 0;
       if (!f.GetGestureCount(&count)) return false;
       v = {count};
       return true;
     }),
     0, {}, {5}, {5}},
    {"6500 GetGestureIDInfo", 0x6500, op<IFeature6500Gestures>([](auto& f, Values& v) {
       // Index 1 is echoed, then kind 2, fingers 2 and flags 1. The kind enum is cast so it can be
       // stored among the values.
       IFeature6500Gestures::GestureId id;
       Byte flags = 0;
       if (!f.GetGestureIDInfo(1, &id, &flags)) return false;
       v = {static_cast<long long>(id.kind), id.fingers, flags};
       return true;
     }),
     1, {1}, {1, 2, 2, 1}, {2, 2, 1}},
    {"6500 IsEnabled", 0x6500, op<IFeature6500Gestures>([](auto& f, Values& v) {
       // Zoom with 2 fingers goes out as {3, 2}; the reply echoes both and then 1 for enabled.
       bool enabled = false;
       if (!f.IsEnabled({IFeature6500Gestures::Kind::Zoom, 2}, &enabled)) return false;
       v = {enabled};
       return true;
     }),
     2, {3, 2}, {3, 2, 1}, {1}},
    {"6500 Enable", 0x6500, op<IFeature6500Gestures>([](auto& f, Values&) {
       // Tap goes out as 4, followed by the finger count and 1 for true.
       return f.Enable({IFeature6500Gestures::Kind::Tap, 1}, true);
     }),
     3, {4, 1, 1}, {}, {}},
    {"6500 SetDiverted", 0x6500, op<IFeature6500Gestures>([](auto& f, Values&) {
       // Swipe goes out as 1, followed by 3 fingers and 0 for false.
       return f.SetDiverted({IFeature6500Gestures::Kind::Swipe, 3}, false);
     }),
     4, {1, 3, 0}, {}, {}},
    {"6501 GetGestureInfo", 0x6501, op<IFeature6501Gestures>([](auto& f, Values& v) {
       // Gesture count 8, parameter count 4 and descriptor size word 0x0030, which is 48.
       Byte gestures = 0, params = 0;
       std::uint16_t size = 0;
       if (!f.GetGestureInfo(&gestures, &params, &size)) return false;
       v = {gestures, params, size};
       return true;
     }),
     0, {}, {8, 4, 0x00, 0x30}, {8, 4, 48}},
    {"6501 IsEnabled", 0x6501, op<IFeature6501Gestures>([](auto& f, Values& v) {
       // Gesture 3 is echoed, then 1 for enabled.
       bool enabled = false;
       if (!f.IsEnabled(3, &enabled)) return false;
       v = {enabled};
       return true;
     }),
     1, {3}, {3, 1}, {1}},
    {"6501 EnableNow", 0x6501, op<IFeature6501Gestures>([](auto& f, Values&) { return f.EnableNow(3, true); }), 2,
     {3, 1}, {}, {}},
    {"6501 IsDiverted", 0x6501, op<IFeature6501Gestures>([](auto& f, Values& v) {
       // The output starts as true, and the reply 0 turns it false.
       bool diverted = true;
       if (!f.IsDiverted(3, &diverted)) return false;
       v = {diverted};
       return true;
     }),
     3, {3}, {3, 0}, {0}},
    {"6501 DivertNow", 0x6501, op<IFeature6501Gestures>([](auto& f, Values&) { return f.DivertNow(3, true); }), 4,
     {3, 1}, {}, {}},
    {"6501 GetSpec", 0x6501, op<IFeature6501Gestures>([](auto& f, Values& v) {
       // The four-byte value 0x00010002 is 65538.
       std::uint32_t value = 0;
       if (!f.GetSpec(1, &value)) return false;
       v = {value};
       return true;
     }),
     5, {1}, {1, 0x00, 0x01, 0x00, 0x02}, {65538}},
    {"6501 ParamDefault", 0x6501, op<IFeature6501Gestures>([](auto& f, Values& v) {
       // Parameter 2 is echoed, then default 0x0064, which is 100.
       std::uint16_t value = 0;
       if (!f.ParamDefault(2, &value)) return false;
       v = {value};
       return true;
     }),
     6, {2}, {2, 0x00, 0x64}, {100}},
    {"6501 GetParam", 0x6501, op<IFeature6501Gestures>([](auto& f, Values& v) {
       // Current value 0x0050 is 80. SetParamNow(2, 300) sends {2, 0x01, 0x2C}.
       std::uint16_t value = 0;
       if (!f.GetParam(2, &value)) return false;
       v = {value};
       return true;
     }),
     7, {2}, {2, 0x00, 0x50}, {80}},
    {"6501 SetParamNow", 0x6501, op<IFeature6501Gestures>([](auto& f, Values&) { return f.SetParamNow(2, 300); }), 8,
     {2, 0x01, 0x2C}, {}, {}},
    {"6501 GetRawDescriptor", 0x6501, op<IFeature6501Gestures>([](auto& f, Values& v) {
       // The two-byte offset 0x0102 is sent and echoed, which leaves 14 bytes as the chunk.
       Bytes chunk;
       if (!f.GetRawDescriptor(0x0102, &chunk)) return false;
       v = {static_cast<long long>(chunk.size())};
       return true;
     }),
     9, {0x01, 0x02}, {0x01, 0x02}, {14}},
    {"6501 GetEnabledGestures", 0x6501, op<IFeature6501Gestures>([](auto& f, Values& v) {
       // Mask 0x80000001 has its top bit set, but the unsigned 32-bit output keeps it positive in
       // the value list.
       std::uint32_t mask = 0;
       if (!f.GetEnabledGestures(0, &mask)) return false;
       v = {mask};
       return true;
     }),
     10, {0}, {0, 0x80, 0x00, 0x00, 0x01}, {0x80000001LL}},
    {"6501 GetDivertedGestures", 0x6501, op<IFeature6501Gestures>([](auto& f, Values& v) {
       // Start index 32 is echoed, then a mask of 4.
       std::uint32_t mask = 0;
       if (!f.GetDivertedGestures(32, &mask)) return false;
       v = {mask};
       return true;
     }),
     11, {32}, {32, 0x00, 0x00, 0x00, 0x04}, {4}},
    {"6501 ResetParam", 0x6501, op<IFeature6501Gestures>([](auto& f, Values&) { return f.ResetParam(2); }), 12, {2}, {},
     {}},
    {"6501 ResetAll", 0x6501, op<IFeature6501Gestures>([](auto& f, Values&) { return f.ResetAll(); }), 13, {}, {}, {}},
    {"6501 GetCapabilities", 0x6501, op<IFeature6501Gestures>([](auto& f, Values& v) {
       // ResetParam and ResetAll above use functions 12 and 13; capabilities is function 14.
       Byte flags = 0;
       if (!f.GetCapabilities(&flags)) return false;
       v = {flags};
       return true;
     }),
     14, {}, {0x03}, {3}},
    {"6501 GetFingerCount", 0x6501, op<IFeature6501Gestures>([](auto& f, Values& v) {
       // The finger count is function 15.
       Byte count = 0;
       if (!f.GetFingerCount(&count)) return false;
       v = {count};
       return true;
     }),
     15, {}, {5}, {5}},
    {"6501 IsGestureSupported", 0x6501, op<IFeature6501Gestures>([](auto& f, Values& v) {
       // This check reuses the function-0 info reply. With a count of 8, id 8 comes back
       // unsupported, and the initial true is overwritten.
       bool supported = true;
       if (!f.IsGestureSupported(8, &supported)) return false;
       v = {supported};
       return true;
     }),
     0, {}, {8, 4, 0x00, 0x30}, {0}},
    {"8070 GetNvConfig", 0x8070, op<IFeature8070ColorLEDEffects>([](auto& f, Values& v) {
       // The get and set rows both use function 4. The get sends 0 and its reply echoes 0 before
       // the flags, while the set sends 1 before its value.
       Byte flags = 0;
       if (!f.GetNvConfig(&flags)) return false;
       v = {flags};
       return true;
     }),
     4, {0}, {0, 1}, {1}},
    {"8070 SetNvConfig", 0x8070, op<IFeature8070ColorLEDEffects>([](auto& f, Values&) { return f.SetNvConfig(1); }), 4,
     {1, 1}, {}, {}},
    {"8070 GetInfo", 0x8070, op<IFeature8070ColorLEDEffects>([](auto& f, Values& v) {
       // Zone count 3 and capabilities word 0x0107.
       Byte zones = 0;
       std::uint16_t capabilities = 0;
       if (!f.GetInfo(&zones, &capabilities)) return false;
       v = {zones, capabilities};
       return true;
     }),
     0, {}, {3, 0x01, 0x07}, {3, 0x107}},
    {"8070 GetZoneInfo", 0x8070, op<IFeature8070ColorLEDEffects>([](auto& f, Values& v) {
       // Zone 1 is echoed, then location word 0x0002 and effect count 6.
       std::uint16_t location = 0;
       Byte effects = 0;
       if (!f.GetZoneInfo(1, &location, &effects)) return false;
       v = {location, effects};
       return true;
     }),
     1, {1}, {1, 0x00, 0x02, 6}, {2, 6}},
    {"8070 GetZoneEffectInfo", 0x8070, op<IFeature8070ColorLEDEffects>([](auto& f, Values& v) {
       // Zone and effect are echoed, then effect id 0x0003, capabilities 0x0001 and period 0x1388,
       // which is 5000 ms.
       IFeature8070ColorLEDEffects::EffectInfo info;
       if (!f.GetZoneEffectInfo(1, 2, &info)) return false;
       v = {info.effect_id, info.capabilities, info.period_ms};
       return true;
     }),
     2, {1, 2}, {1, 2, 0x00, 0x03, 0x00, 0x01, 0x13, 0x88}, {3, 1, 5000}},
    {"8070 SetZoneEffect", 0x8070, op<IFeature8070ColorLEDEffects>([](auto& f, Values&) {
       // Zone 1 and effect 2 go out first, then 1 for the true flag, then 3, which equals the
       // number of parameter bytes, then the bytes.
       return f.SetZoneEffect(1, 2, {0xFF, 0x00, 0x00}, true);
     }),
     3, {1, 2, 1, 3, 0xFF, 0x00, 0x00}, {}, {}},
    {"8070 GetZoneEffect", 0x8070, op<IFeature8070ColorLEDEffects>([](auto& f, Values& v) {
       // Zone 1 is echoed, then effect 2, a count of 2, and the parameter bytes 0x10 and 0x20.
       Byte effect = 0;
       Bytes params;
       if (!f.GetZoneEffect(1, &effect, &params)) return false;
       v = {effect};
       v.insert(v.end(), params.begin(), params.end());
       return true;
     }),
     5, {1}, {1, 2, 2, 0x10, 0x20}, {2, 0x10, 0x20}},
    {"8070 GetSWControl", 0x8070, op<IFeature8070ColorLEDEffects>([](auto& f, Values& v) {
       // Mode 1 and flags 4 come from function 6.
       Byte mode = 0, flags = 0;
       if (!f.GetSWControl(&mode, &flags)) return false;
       v = {mode, flags};
       return true;
     }),
     6, {}, {1, 4}, {1, 4}},
    {"8070 SetSWControl", 0x8070, op<IFeature8070ColorLEDEffects>([](auto& f, Values&) { return f.SetSWControl(1, 2); }),
     7, {1, 2}, {}, {}},
    {"8070 GetEffectSyncCorrection", 0x8070, op<IFeature8070ColorLEDEffects>([](auto& f, Values& v) {
       // 0xFFF6 read as a signed word is -10. The setter sends -10 back as the same two bytes.
       std::int16_t correction = 0;
       if (!f.GetEffectSyncCorrection(&correction)) return false;
       v = {correction};
       return true;
     }),
     8, {}, {0xFF, 0xF6}, {-10}},
    {"8070 SetEffectSyncCorrection", 0x8070,
     op<IFeature8070ColorLEDEffects>([](auto& f, Values&) { return f.SetEffectSyncCorrection(-10); }), 9,
     {0xFF, 0xF6}, {}, {}},
    {"8070 RequestEffectSync", 0x8070,
     op<IFeature8070ColorLEDEffects>([](auto& f, Values&) { return f.RequestEffectSync(); }), 10, {}, {}, {}},
    {"8070 GetZoneBrightness", 0x8070, op<IFeature8070ColorLEDEffects>([](auto& f, Values& v) {
       // Zone 0 is echoed and brightness 80 follows.
       Byte brightness = 0;
       if (!f.GetZoneBrightness(0, &brightness)) return false;
       v = {brightness};
       return true;
     }),
     11, {0}, {0, 80}, {80}},
    {"8070 SetZoneBrightness", 0x8070,
     op<IFeature8070ColorLEDEffects>([](auto& f, Values&) { return f.SetZoneBrightness(0, 50); }), 12, {0, 50}, {},
     {}},
    {"8070 GetZoneColor", 0x8070, op<IFeature8070ColorLEDEffects>([](auto& f, Values& v) {
       // Zone 1 is echoed, then red, green and blue.
       Byte red = 0, green = 0, blue = 0;
       if (!f.GetZoneColor(1, &red, &green, &blue)) return false;
       v = {red, green, blue};
       return true;
     }),
     13, {1}, {1, 10, 20, 30}, {10, 20, 30}},
    {"8070 SetZoneColor", 0x8070,
     op<IFeature8070ColorLEDEffects>([](auto& f, Values&) { return f.SetZoneColor(1, 10, 20, 30); }), 14,
     {1, 10, 20, 30}, {}, {}},
    {"8310 getEQInfo", 0x8310, op<IFeature8310Equalizer>([](auto& f, Values& v) {
       // Band count 5, range 12 and capabilities 1.
       Byte bands = 0, range = 0, capabilities = 0;
       if (!f.getEQInfo(&bands, &range, &capabilities)) return false;
       v = {bands, range, capabilities};
       return true;
     }),
     0, {}, {5, 12, 1}, {5, 12, 1}},
    {"8310 getFrequencies", 0x8310, op<IFeature8310Equalizer>([](auto& f, Values& v) {
       // Start 0 is echoed, then a count of 2 and the words 0x0040, which is 64, and 0x03E8, which
       // is 1000.
       std::vector<std::uint16_t> frequencies;
       if (!f.getFrequencies(0, &frequencies)) return false;
       v.assign(frequencies.begin(), frequencies.end());
       return true;
     }),
     1, {0}, {0, 2, 0x00, 0x40, 0x03, 0xE8}, {64, 1000}},
    {"8310 getEQSetting", 0x8310, op<IFeature8310Equalizer>([](auto& f, Values& v) {
       // A count of 3 precedes signed bytes: 0xFE is -2, then 0 and 4. setEQSetting, in the next
       // row, sends 1 for its flag, the count 2, and then the gains.
       std::vector<std::int8_t> gains;
       if (!f.getEQSetting(&gains)) return false;
       v.assign(gains.begin(), gains.end());
       return true;
     }),
     2, {}, {3, 0xFE, 0x00, 0x04}, {-2, 0, 4}},
    {"8310 setEQSetting", 0x8310,
     op<IFeature8310Equalizer>([](auto& f, Values&) { return f.setEQSetting({-2, 3}, true); }), 3, {1, 2, 0xFE, 3},
     {}, {}},
    {"8310 getPreset", 0x8310, op<IFeature8310Equalizer>([](auto& f, Values& v) {
       // The preset byte is function 4; the setter sends one byte at function 5.
       Byte preset = 0;
       if (!f.getPreset(&preset)) return false;
       v = {preset};
       return true;
     }),
     4, {}, {2}, {2}},
    {"8310 setPreset", 0x8310, op<IFeature8310Equalizer>([](auto& f, Values&) { return f.setPreset(1); }), 5, {1}, {},
     {}},
};

TEST(CatalogueOperations, EachSendsItsFunctionAndParametersAndDecodesItsLayout) {
  // Each row gets its own device and feature, so sent() holds only that row's command.
  for (const Operation& op : kOperations) {
    SCOPED_TRACE(op.name);
    auto device = std::make_shared<FakeDevice>();
    std::shared_ptr<Feature> feature = make_catalogue_feature(op.id, device);
    // The row's reply is padded into a long payload before it is queued.
    device->answer(long_payload(op.reply));
    Values values;
    // The error is cleared before the call, so the failure message streams the code from this
    // row's call and not from an earlier one.
    clear_last_error();
    ASSERT_TRUE(op.call(*feature, values)) << static_cast<int>(last_error().code);
    const auto sent = device->sent();
    // Every operation in the table is a single command.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].request, catalogue_request(op.function, op.params));
    EXPECT_EQ(sent[0].cache_mode, op.cacheable);
    EXPECT_EQ(values, op.decoded);
  }
}

TEST(CatalogueOperations, EachFailsWithCode2OnAReplyShorterThanItsLayout) {
  for (const Operation& op : kOperations) {
    SCOPED_TRACE(op.name);
    auto device = std::make_shared<FakeDevice>();
    // Here the reply is queued raw, without padding, so its exact length matters.
    std::shared_ptr<Feature> feature = make_catalogue_feature(op.id, device);
    // A report shorter than 7 bytes is refused by the base, a longer one by the operation's layout.
    Bytes report = catalogue_request(op.function, {});
    // The request's head is reused as the reply's head after its first byte is replaced, so the
    // row's reply bytes land where the operation reads them.
    report[0] = 0x11;
    report.insert(report.end(), op.reply.begin(), op.reply.end());
    // Dropping one byte makes the report exactly one short of what the row needs. For an empty
    // reply the dropped byte comes from the head itself, which brings the report under the base's
    // minimum.
    report.pop_back();
    device->answer_raw(report);
    Values values;
    clear_last_error();
    EXPECT_FALSE(op.call(*feature, values));
    EXPECT_EQ(last_error().code, ErrorCode::CommandResponseTooShort);
    // The lambdas write values only after a successful call, so a failed decode leaves nothing
    // behind.
    EXPECT_TRUE(values.empty());
  }
}

TEST(CatalogueOperations, ACountedListLongerThanItsReplyFailsAndLeavesTheList) {
  auto device = std::make_shared<FakeDevice>();
  std::shared_ptr<Feature> feature = make_catalogue_feature(0x2201, device);
  // Eight resolutions announced, room for seven in a long reply.
  Bytes payload{1, 8};
  // 2 bytes of head plus 7 words of 0x0190 make 16 bytes, the whole long reply; 8 entries would
  // need 18.
  for (int i = 0; i < 7; ++i) payload.insert(payload.end(), {0x01, 0x90});
  device->answer(payload);
  // The sentinel 123 shows that a failed decode keeps the caller's list as it was.
  std::vector<std::uint16_t> dpis{123};
  clear_last_error();
  EXPECT_FALSE(as<IFeature2201AdjustableDPI>(*feature).GetSensorDPIList(1, &dpis));
  EXPECT_EQ(last_error().code, ErrorCode::CommandResponseTooShort);
  EXPECT_EQ(dpis, std::vector<std::uint16_t>{123});
}

TEST(CatalogueOperations, AResolutionOutsideTheListIsNotSupported) {
  auto device = std::make_shared<FakeDevice>();
  std::shared_ptr<Feature> feature = make_catalogue_feature(0x2201, device);
  // Sensor 0 lists only 400 and 800.
  device->answer(long_payload({0, 2, 0x01, 0x90, 0x03, 0x20}));
  bool supported = true;
  // 1600 is not in that list, so the call succeeds but clears the initial true.
  ASSERT_TRUE(as<IFeature2201AdjustableDPI>(*feature).IsSensorDPISupported(0, 1600, &supported));
  EXPECT_FALSE(supported);
}

}  // namespace
}  // namespace dovod::testing
