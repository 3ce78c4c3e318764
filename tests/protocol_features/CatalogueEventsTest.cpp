// Every event of the catalogue's features, one row each: the notification or other program's
// response that produces it, and the payloads too short to produce anything.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CatalogueSupport.h"
#include "dovod/IFeature0021CryptoIdentifier.h"
#include "dovod/IFeature1000BatteryUnifiedLevelStatus.h"
#include "dovod/IFeature1001BatteryVoltage.h"
#include "dovod/IFeature1800GenericTest.h"
#include "dovod/IFeature1814ChangeHost.h"
#include "dovod/IFeature1981KeyboardBacklight.h"
#include "dovod/IFeature1982Backlight.h"
#include "dovod/IFeature1983KeyboardBacklight.h"
#include "dovod/IFeature1A013DSensor.h"
#include "dovod/IFeature1B00SpecialKeys.h"
#include "dovod/IFeature1B03SpecialKeys.h"
#include "dovod/IFeature1B04SpecialKeys.h"
#include "dovod/IFeature1BC0ReportHIDUsages.h"
#include "dovod/IFeature1F1FFirmwareProperties.h"
#include "dovod/IFeature1F20ADCMeasurement.h"
#include "dovod/IFeature2005ButtonSwapCancel.h"
#include "dovod/IFeature2121HiResWheel.h"
#include "dovod/IFeature2130RatchetWheel.h"
#include "dovod/IFeature2240SurfaceTuning.h"
#include "dovod/IFeature2400HybridTracking.h"
#include "dovod/IFeature40A2FnInversion.h"
#include "dovod/IFeature40A3FnInversion.h"
#include "dovod/IFeature4220LockKeyState.h"
#include "dovod/IFeature4521DisableKeys.h"
#include "dovod/IFeature4530DualPlatform.h"
#include "dovod/IFeature4531MultiPlatform.h"
#include "dovod/IFeature4600Crown.h"
#include "dovod/IFeature6010Gestures.h"
#include "dovod/IFeature6012Gestures.h"
#include "dovod/IFeature6100TouchPadRawXY.h"
#include "dovod/IFeature6500Gestures.h"
#include "dovod/IFeature6501Gestures.h"
#include "dovod/IFeature8010Gkey.h"
#include "dovod/IFeature8020Mkeys.h"
#include "dovod/IFeature8030MR.h"
#include "dovod/IFeature8070ColorLEDEffects.h"
#include "dovod/IFeature8090ModeStatus.h"
#include "dovod/IFeature8100OnboardProfiles.h"
#include "dovod/IFeature8110MouseButtonSpy.h"
#include "dovod/IFeature8111LatencyMonitoring.h"
#include "dovod/IFeature8120GamingAttachments.h"
#include "dovod/IFeature8123ForceFeedback.h"
#include "dovod/Subscriber.h"

namespace dovod::testing {
namespace {

// Subscribes to every event class a feature may produce and writes each call as text.
class EventLog : public Subscriber<IFeature0021CryptoIdentifier::RegenDetect>,
                 public Subscriber<IFeature1000BatteryUnifiedLevelStatus::Report>,
                 public Subscriber<IFeature1001BatteryVoltage::Report>,
                 public Subscriber<IFeature1800GenericTest::GenericResponse>,
                 public Subscriber<IFeature1814ChangeHost::CookieChange>,
                 public Subscriber<IFeature1981KeyboardBacklight::Report>,
                 public Subscriber<IFeature1982Backlight::Report>,
                 public Subscriber<IFeature1983KeyboardBacklight::Report>,
                 public Subscriber<IFeature1A013DSensor::Notif1Report>,
                 public Subscriber<IFeature1A013DSensor::Notif2Report>,
                 public Subscriber<IFeature1A013DSensor::RawXYZReport>,
                 public Subscriber<IFeature1B00SpecialKeys::KeyReport>,
                 public Subscriber<IFeature1B03SpecialKeys::KeyReport>,
                 public Subscriber<IFeature1B04SpecialKeys::KeyReport>,
                 public Subscriber<IFeature1B04SpecialKeys::RawXYReport>,
                 public Subscriber<IFeature1BC0ReportHIDUsages::Report>,
                 public Subscriber<IFeature1F1FFirmwareProperties::Report>,
                 public Subscriber<IFeature1F20ADCMeasurement::Report>,
                 public Subscriber<IFeature2005ButtonSwapCancel::SettingChange>,
                 public Subscriber<IFeature2121HiResWheel::RatchetSwitch>,
                 public Subscriber<IFeature2121HiResWheel::Report>,
                 public Subscriber<IFeature2121HiResWheel::SettingChange>,
                 public Subscriber<IFeature2130RatchetWheel::Report>,
                 public Subscriber<IFeature2240SurfaceTuning::Report>,
                 public Subscriber<IFeature2400HybridTracking::Report>,
                 public Subscriber<IFeature40A2FnInversion::SettingChange>,
                 public Subscriber<IFeature40A3FnInversion::Report>,
                 public Subscriber<IFeature4220LockKeyState::Report>,
                 public Subscriber<IFeature4521DisableKeys::SettingChange>,
                 public Subscriber<IFeature4530DualPlatform::Report>,
                 public Subscriber<IFeature4531MultiPlatform::Report>,
                 public Subscriber<IFeature4600Crown::CrownEvent>,
                 public Subscriber<IFeature6010Gestures::Report>,
                 public Subscriber<IFeature6012Gestures::Report>,
                 public Subscriber<IFeature6100TouchPadRawXY::Report>,
                 public Subscriber<IFeature6500Gestures::Report>,
                 public Subscriber<IFeature6501Gestures::GestureReport>,
                 public Subscriber<IFeature8010Gkey::Report>,
                 public Subscriber<IFeature8020Mkeys::Report>,
                 public Subscriber<IFeature8030MR::Report>,
                 public Subscriber<IFeature8070ColorLEDEffects::Report>,
                 public Subscriber<IFeature8090ModeStatus::Report>,
                 public Subscriber<IFeature8100OnboardProfiles::Report>,
                 public Subscriber<IFeature8110MouseButtonSpy::Report>,
                 public Subscriber<IFeature8111LatencyMonitoring::Report>,
                 public Subscriber<IFeature8120GamingAttachments::Report>,
                 public Subscriber<IFeature8123ForceFeedback::ForceNotification> {
 public:
  // Only the feature's own event classes subscribe; the others fail their cast, as they should.
  void attach(const std::shared_ptr<Feature>& feature) {
    // Direct delivery runs each handler on the thread that routes the report, so seen is complete
    // as soon as the route call returns and no run loop has to be pumped. The subscribe results
    // are ignored because the classes that the feature doesn't produce are expected to fail.
    Subscriber<IFeature0021CryptoIdentifier::RegenDetect>::subscribe(feature, Direct);
    Subscriber<IFeature1000BatteryUnifiedLevelStatus::Report>::subscribe(feature, Direct);
    Subscriber<IFeature1001BatteryVoltage::Report>::subscribe(feature, Direct);
    Subscriber<IFeature1800GenericTest::GenericResponse>::subscribe(feature, Direct);
    Subscriber<IFeature1814ChangeHost::CookieChange>::subscribe(feature, Direct);
    Subscriber<IFeature1981KeyboardBacklight::Report>::subscribe(feature, Direct);
    Subscriber<IFeature1982Backlight::Report>::subscribe(feature, Direct);
    Subscriber<IFeature1983KeyboardBacklight::Report>::subscribe(feature, Direct);
    Subscriber<IFeature1A013DSensor::Notif1Report>::subscribe(feature, Direct);
    Subscriber<IFeature1A013DSensor::Notif2Report>::subscribe(feature, Direct);
    Subscriber<IFeature1A013DSensor::RawXYZReport>::subscribe(feature, Direct);
    Subscriber<IFeature1B00SpecialKeys::KeyReport>::subscribe(feature, Direct);
    Subscriber<IFeature1B03SpecialKeys::KeyReport>::subscribe(feature, Direct);
    Subscriber<IFeature1B04SpecialKeys::KeyReport>::subscribe(feature, Direct);
    Subscriber<IFeature1B04SpecialKeys::RawXYReport>::subscribe(feature, Direct);
    Subscriber<IFeature1BC0ReportHIDUsages::Report>::subscribe(feature, Direct);
    Subscriber<IFeature1F1FFirmwareProperties::Report>::subscribe(feature, Direct);
    Subscriber<IFeature1F20ADCMeasurement::Report>::subscribe(feature, Direct);
    Subscriber<IFeature2005ButtonSwapCancel::SettingChange>::subscribe(feature, Direct);
    Subscriber<IFeature2121HiResWheel::RatchetSwitch>::subscribe(feature, Direct);
    Subscriber<IFeature2121HiResWheel::Report>::subscribe(feature, Direct);
    Subscriber<IFeature2121HiResWheel::SettingChange>::subscribe(feature, Direct);
    Subscriber<IFeature2130RatchetWheel::Report>::subscribe(feature, Direct);
    Subscriber<IFeature2240SurfaceTuning::Report>::subscribe(feature, Direct);
    Subscriber<IFeature2400HybridTracking::Report>::subscribe(feature, Direct);
    Subscriber<IFeature40A2FnInversion::SettingChange>::subscribe(feature, Direct);
    Subscriber<IFeature40A3FnInversion::Report>::subscribe(feature, Direct);
    Subscriber<IFeature4220LockKeyState::Report>::subscribe(feature, Direct);
    Subscriber<IFeature4521DisableKeys::SettingChange>::subscribe(feature, Direct);
    Subscriber<IFeature4530DualPlatform::Report>::subscribe(feature, Direct);
    Subscriber<IFeature4531MultiPlatform::Report>::subscribe(feature, Direct);
    Subscriber<IFeature4600Crown::CrownEvent>::subscribe(feature, Direct);
    Subscriber<IFeature6010Gestures::Report>::subscribe(feature, Direct);
    Subscriber<IFeature6012Gestures::Report>::subscribe(feature, Direct);
    Subscriber<IFeature6100TouchPadRawXY::Report>::subscribe(feature, Direct);
    Subscriber<IFeature6500Gestures::Report>::subscribe(feature, Direct);
    Subscriber<IFeature6501Gestures::GestureReport>::subscribe(feature, Direct);
    Subscriber<IFeature8010Gkey::Report>::subscribe(feature, Direct);
    Subscriber<IFeature8020Mkeys::Report>::subscribe(feature, Direct);
    Subscriber<IFeature8030MR::Report>::subscribe(feature, Direct);
    Subscriber<IFeature8070ColorLEDEffects::Report>::subscribe(feature, Direct);
    Subscriber<IFeature8090ModeStatus::Report>::subscribe(feature, Direct);
    Subscriber<IFeature8100OnboardProfiles::Report>::subscribe(feature, Direct);
    Subscriber<IFeature8110MouseButtonSpy::Report>::subscribe(feature, Direct);
    Subscriber<IFeature8111LatencyMonitoring::Report>::subscribe(feature, Direct);
    Subscriber<IFeature8120GamingAttachments::Report>::subscribe(feature, Direct);
    // The order of these calls doesn't matter; a feature produces each of its events only through
    // the classes it implements.
    Subscriber<IFeature8123ForceFeedback::ForceNotification>::subscribe(feature, Direct);
  }

  void onRegenerateIdentifier(unsigned swid) override { seen.push_back(call_text("onRegenerateIdentifier", swid)); }
  void onBatteryLevelStatus(std::int16_t level, std::int16_t next, std::int16_t status) override {
    // 0x1000 function 0 with {55,50,0,0} gives level 55, next 50 and status 0. A two-byte payload
    // and function 1 produce nothing.
    seen.push_back(call_text("onBatteryLevelStatus", level, next, status));
  }
  // 0x1B00, 0x1B03 and 0x1B04 share this handler's signature, as 0x2005 and 0x40A2 share onSettingChange's.
  void onKeyChange(std::vector<unsigned> controls) override {
    // Each control is followed by a semicolon, so an all-released report reads "onKeyChange()".
    // For 0x1B03, {2,0x00,0xC3,0x01,0x52} is a count of 2, then the big-endian controls 0x00C3=195
    // and 0x0152=338; a count of 2 with only one control present produces nothing.
    std::string text = "onKeyChange(";
    for (unsigned c : controls) text += std::to_string(c) + ";";
    seen.push_back(text + ")");
  }
  void OnKeyDiverted(unsigned swid, unsigned control, bool diverted) override {
    // 0x1B03 function 5 from a program with software id 3 and {0x00,0xC3,0x01} gives (3,195,1). A
    // function 4 read by that program produces nothing.
    seen.push_back(call_text("OnKeyDiverted", swid, control, diverted));
  }
  void OnKeyDiverted(unsigned swid, unsigned control, bool diverted, bool persist, unsigned remap) override {
    // 0x1B04 function 3 with {0x00,0x52,0x02,0x00,0x53} gives control 82, diverted 0, persist 1
    // and remap 0x0053=83; the flags byte 0x02 sets only persist. The three-byte response produces
    // nothing.
    seen.push_back(call_text("OnKeyDiverted", swid, control, diverted, persist, remap));
  }
  void onRawXY(int dx, int dy) override { seen.push_back(call_text("onRawXY", dx, dy)); }
  void onSettingChange(unsigned swid, bool value) override {
    // 0x2005 writes 1 or 0 for {0x01} or {0x00} as function 1 from another program. The same
    // function as a notification, or a function 0 read, produces nothing. 0x40A2 function 1 with
    // {0x02} also yields 1.
    seen.push_back(call_text("onSettingChange", swid, value));
  }
  void onLockKeyChange(std::int16_t state) override { seen.push_back(call_text("onLockKeyChange", state)); }
  void onSettingChange(unsigned swid, bool caps, bool num, bool scroll, bool insert, bool system) override {
    // 0x4521 function 2 with {0x15}: 0x15 is binary 10101, so caps 1, num 0, scroll 1, insert 0,
    // system 1, read from the lowest bit upward. A function 1 read produces nothing.
    seen.push_back(call_text("onSettingChange", swid, caps, num, scroll, insert, system));
  }
  void onPlatformChangeEvent(std::int16_t platform) override {
    // 0x4530 function 0 with {0x01} gives platform 1; the one-argument overload keeps it apart
    // from 0x4531's three-argument form. Function 1 produces nothing.
    seen.push_back(call_text("onPlatformChangeEvent", platform));
  }

  void onTestResponse(int function, Bytes payload) override {
    // Only the function and the payload length are logged: 0x1800 passes any notification through,
    // so function 3 with five bytes gives (3,5).
    seen.push_back(call_text("onTestResponse", function, payload.size()));
  }
  // The device is written as 1 when it is the feature's own.
  void onCookieChange(std::shared_ptr<IDevice> device, std::int16_t host, std::int16_t cookie) override {
    // 0x1814 function 3 from another program with {2,0x42,0} gives host 2 and cookie 0x42=66, with
    // the leading 1 set by expected_device. A function 1 host switch produces nothing.
    seen.push_back(call_text("onCookieChange", device != nullptr && device == expected_device, host, cookie));
  }
  void onBacklightChangeEvent(std::int16_t level, std::int16_t duration, std::int16_t status) override {
    // 0x1981 reads three big-endian 16-bit values: {0,4,0,30,0,1} gives level 4, duration 30 and
    // status 1. Five bytes are short and produce nothing.
    seen.push_back(call_text("onBacklightChangeEvent", level, duration, status));
  }
  void onWheelMovement(int rotation, int periods) override {
    // 0x2130 with {0xFF,0xF6,0x00,0x02} gives rotation 0xFFF6, which is -10 as a signed 16-bit
    // value, and 2 periods. Three bytes produce nothing.
    seen.push_back(call_text("onWheelMovement", rotation, periods));
  }
  // 0x8010, 0x8020 and 0x8030 name their handlers alike, with different arguments.
  void onButtonReport(Bytes pressed) override {
    // 0x8010 reports four bytes: a five-byte payload gives "129;0;2;0;" and leaves out its last
    // byte, while three bytes produce nothing.
    std::string text = "onButtonReport(";
    for (Byte b : pressed) text += std::to_string(b) + ";";
    seen.push_back(text + ")");
  }
  void onButtonReport(Byte pressed) override { seen.push_back(call_text("onButtonReport", pressed)); }
  void onButtonReport(bool pressed) override { seen.push_back(call_text("onButtonReport", pressed)); }
  void onStatusReport(Byte status0, Byte status1) override {
    // 0x8090 with {0x02,0x40,0} gives (2,64); a one-byte payload produces nothing.
    seen.push_back(call_text("onStatusReport", status0, status1));
  }

  void OnBatteryInfoChange(BatteryInfo info) override {
    // 0x1001 with {0x0E,0x10,0x02,15} gives voltage 0x0E10=3600 mV, flags 2 and level 15. Three
    // bytes produce nothing.
    seen.push_back(call_text("OnBatteryInfoChange", info.voltage_mv, info.flags, info.level));
  }
  void onBacklightInfoEvent(Byte count, Byte current, BacklightStatus status) override {
    // 0x1982 with {8,3,1,2,3} gives count 8, current 3, then enabled 1, effect 2 and level 3. Four
    // bytes produce nothing.
    seen.push_back(call_text("onBacklightInfoEvent", count, current, status.enabled, status.effect, status.level));
  }
  void onBacklightEventChange(Byte count, Byte current, BacklightStatus status) override {
    // 0x1983 function 0 with {4,0,0,1,0} gives (4,0,0,1,0); the same bytes as function 1 produce
    // nothing.
    seen.push_back(call_text("onBacklightEventChange", count, current, status.enabled, status.effect, status.level));
  }
  void onFLockChange(std::int16_t host, bool inverted, bool locked, int source) override {
    // 0x40A3 with {1,1,1,0} gives host 1, inverted 1, locked 1 and source 0; three bytes produce
    // nothing.
    seen.push_back(call_text("onFLockChange", host, inverted, locked, source));
  }
  void onPlatformChangeEvent(std::int16_t host, std::int16_t platform, std::int16_t source) override {
    // 0x4531 with {2,1,1} gives host 2, platform 1 and source 1; two bytes produce nothing.
    seen.push_back(call_text("onPlatformChangeEvent", host, platform, source));
  }

  void onWheelMovement(bool high_resolution, unsigned periods, int vertical, int horizontal) override {
    // 0x2121 with {0x12,0xFF,0xFD,0x00,0x01}: the high nibble of 0x12 gives high resolution 1 and
    // the low nibble 2 periods, then vertical 0xFFFD=-3 and horizontal 1. Four bytes produce
    // nothing.
    seen.push_back(call_text("onWheelMovement", high_resolution, periods, vertical, horizontal));
  }
  void onRatchetSwitch(bool ratchet) override { seen.push_back(call_text("onRatchetSwitch", ratchet)); }
  void onSettingChange(unsigned swid, bool diverted, bool high_resolution, bool inverted, unsigned multiplier,
                       unsigned ratchets) override {
    // 0x2121 function 2 from another program with {0x05,8,24}: 0x05 sets bits 0 and 2, so diverted
    // 1, high resolution 0, inverted 1, then multiplier 8 and ratchets 24. A function 1 read
    // produces nothing.
    seen.push_back(call_text("onSettingChange", swid, diverted, high_resolution, inverted, multiplier, ratchets));
  }
  void onCrownEvent(IFeature4600Crown::CrownEventData data) override {
    // 0x4600 with {1,0x00,0x10,0xFF,0xFF} gives pressed 1, rotation 16 and ratchets 0xFFFF=-1.
    // Four bytes produce nothing.
    seen.push_back(call_text("onCrownEvent", data.pressed, data.rotation, data.ratchets));
  }
  void onModeChanged(unsigned swid, IFeature4600Crown::CrownMode mode) override {
    // 0x4600 function 2 from another program with {1,1,0} gives software id 3, mode 1 and diverted
    // 1.
    seen.push_back(call_text("onModeChanged", swid, mode.mode, mode.diverted));
  }
  // 0x6010 and 0x6012 share this handler's signature.
  void onGesture(unsigned gesture, int dx, int dy) override { seen.push_back(call_text("onGesture", gesture, dx, dy)); }
  void onProfileActivated(IFeature8100OnboardProfiles::ProfileId profile, int resolution) override {
    // 0x8100 function 0 with {0,2,1} gives memory 0, page 2 and resolution 1. Two bytes, or
    // function 2, produce nothing.
    seen.push_back(call_text("onProfileActivated", profile.memory, profile.page, resolution));
  }
  void onActiveProfileResolutionChanged(IFeature8100OnboardProfiles::ProfileId profile, int resolution) override {
    // 0x8100 function 1 with {1,1,4} gives memory 1, page 1 and resolution 4.
    seen.push_back(call_text("onActiveProfileResolutionChanged", profile.memory, profile.page, resolution));
  }
  void onButtonReport(std::uint16_t buttons) override { seen.push_back(call_text("onButtonReport16", buttons)); }
  void onAttachmentChanged(std::vector<AttachmentId> attached) override {
    // 0x8120 with {2,1,9,3,4} is a count of 2 followed by the type:id pairs 1:9 and 3:4. A count
    // of 2 with only three bytes after it produces nothing.
    std::string text = "onAttachmentChanged(";
    for (const AttachmentId& a : attached) text += std::to_string(a.type) + ":" + std::to_string(a.id) + ";";
    seen.push_back(text + ")");
  }

  void onRawXYZReport(std::int16_t x, std::int16_t y, std::int16_t z) override {
    // 0x1A01 function 0 reads three signed big-endian 16-bit values:
    // {0x00,0x01,0xFF,0xFF,0x00,0x02} gives (1,-1,2).
    seen.push_back(call_text("onRawXYZReport", x, y, z));
  }
  void onNotif1(std::int16_t x, std::int16_t y, std::int16_t z) override {
    // 0x1A01 function 1 with {0x00,0x03,0x00,0x00,0x80,0x00} gives (3,0,-32768), since 0x8000 is
    // the most negative 16-bit value. Five bytes produce nothing.
    seen.push_back(call_text("onNotif1", x, y, z));
  }
  void onNotif2(Byte gesture) override { seen.push_back(call_text("onNotif2", gesture)); }
  void onHybridRawData(Bytes data) override { seen.push_back(call_text("onHybridRawData", data.size(), data.at(0))); }
  void onHybridStateChange(IFeature2400HybridTracking::SpeedInfo info) override {
    // 0x2400 function 1 with {1,0x01,0x2C} gives engine 1 and speed 0x012C=300; two bytes produce
    // nothing.
    seen.push_back(call_text("onHybridStateChange", info.engine, info.speed));
  }
  void onDualXYData(IFeature6100TouchPadRawXY::DualXYData d) override {
    // 0x6100 with {0,1,0,2,0,3,0,4,2} gives x1 1, y1 2, x2 3, y2 4 and 2 fingers. Eight bytes,
    // which lack the finger count, produce nothing.
    seen.push_back(call_text("onDualXYData", d.x1, d.y1, d.x2, d.y2, d.fingers));
  }
  void onModeChanged(unsigned state) override { seen.push_back(call_text("onModeChanged", state)); }
  void onLatencyEvent(IFeature8111LatencyMonitoring::LatencyEventInfo info) override {
    // 0x8111 with {0x00,0x07,0x03,0xE8} gives sequence 7 and latency 0x03E8=1000 µs; three bytes
    // produce nothing.
    seen.push_back(call_text("onLatencyEvent", info.sequence, info.latency_us));
  }

  void onShutterCalibrationDone(bool ok, Byte shutter) override {
    // 0x2240 function 0 with {1,40,0} gives (1,40). A single byte, or function 2, produces
    // nothing.
    seen.push_back(call_text("onShutterCalibrationDone", ok, shutter));
  }
  void onSqualCalibrationDone(bool ok, Byte squal_min, Byte squal_max) override {
    // 0x2240 function 1 with {0,10,90} gives ok 0, minimum 10 and maximum 90.
    seen.push_back(call_text("onSqualCalibrationDone", ok, squal_min, squal_max));
  }

  void onExpiredForces(std::vector<unsigned> slots) override {
    // 0x8123 with {2,3,7} is a count of 2 followed by slots 3 and 7. A count of 3 with only two
    // slots produces nothing.
    std::string text = "onExpiredForces(";
    for (unsigned slot : slots) text += std::to_string(slot) + ";";
    seen.push_back(text + ")");
  }

  void OnUsageEvent(IFeature1BC0ReportHIDUsages::UsagePackage package) override {
    // 0x1BC0 with {0x00,0x0C,2,0x00,0xE9,0x00,0xEA} gives page 12 and the usages 233 and 234. A
    // zero count gives "OnUsageEvent(7:)". A count beyond the payload, or a lone byte without a
    // full page, produces nothing.
    std::string text = "OnUsageEvent(" + std::to_string(package.page) + ":";
    for (std::uint16_t usage : package.usages) text += std::to_string(usage) + ";";
    seen.push_back(text + ")");
  }
  void onPropertyChanged(unsigned property_id) override { seen.push_back(call_text("onPropertyChanged", property_id)); }
  void onStatusChange(IFeature1F20ADCMeasurement::DeviceState state) override {
    // 0x1F20 with {0x0E,0x74,60,1} gives voltage 0x0E74=3700 mV, level 60 and status 1; three
    // bytes produce nothing.
    seen.push_back(call_text("onStatusChange", state.voltage_mv, state.level, state.status));
  }
  void onSyncReport(Bytes sync) override { seen.push_back(call_text("onSyncReport", sync.size(), sync.at(0))); }

  // 0x6500: the gesture as kind and fingers, then the event type.
  void OnGestureSwipeEvent(IFeature6500Gestures::GestureId id, IFeature6500Gestures::EventType type,
                           IFeature6500Gestures::Direction direction) override {
    // 0x6500 with {1,3,2,3} gives kind 1, fingers 3, type 2 and direction 3. Direction 4 is
    // refused and produces nothing.
    seen.push_back(call_text("OnGestureSwipeEvent", id.kind, id.fingers, type, direction));
  }
  void OnGestureScrollEvent(IFeature6500Gestures::GestureId id, IFeature6500Gestures::EventType type, int x, int y,
                            int dx, int dy) override {
    // 0x6500 with {2,2,1,0x00,0x10,0x00,0x20,0xFF,0xFF,0x00,0x02} gives x 16, y 32, dx -1 and dy
    // 2. Ten bytes, one short of dy, produce nothing.
    seen.push_back(call_text("OnGestureScrollEvent", id.kind, id.fingers, type, x, y, dx, dy));
  }
  void OnGestureZoomEvent(IFeature6500Gestures::GestureId id, IFeature6500Gestures::EventType type, int x, int y,
                          int scale) override {
    // 0x6500 with {3,2,0,0,1,0,2,0x04,0x00} gives x 1, y 2 and scale 0x0400=1024.
    seen.push_back(call_text("OnGestureZoomEvent", id.kind, id.fingers, type, x, y, scale));
  }
  void OnGestureTapEvent(IFeature6500Gestures::GestureId id, IFeature6500Gestures::EventType type, int x,
                         int y) override {
    // 0x6500 with {4,1,2,0,5,0,6} gives x 5 and y 6. The same bytes with event type 3 produce
    // nothing.
    seen.push_back(call_text("OnGestureTapEvent", id.kind, id.fingers, type, x, y));
  }
  void OnGestureRotateEvent(IFeature6500Gestures::GestureId id, IFeature6500Gestures::EventType type, int x, int y,
                            int angle) override {
    // 0x6500 with {5,2,1,0,1,0,2,0xFC,0x18} gives angle 0xFC18, which is -1000 as signed. Kind 6
    // matches no handler and produces nothing.
    seen.push_back(call_text("OnGestureRotateEvent", id.kind, id.fingers, type, x, y, angle));
  }

  void OnGesture(unsigned gesture, unsigned phase) override { seen.push_back(call_text("OnGesture", gesture, phase)); }
  void OnGestureTriggerXY(unsigned gesture, int x, int y) override {
    // 0x6501 function 1 with {7,0x01,0x00,0x00,0x80} gives gesture 7, x 0x0100=256 and y
    // 0x0080=128.
    seen.push_back(call_text("OnGestureTriggerXY", gesture, x, y));
  }
  void OnGestureFingerStart(unsigned finger, int x, int y) override {
    // 0x6501 function 2 with {1,0x00,0x10,0x00,0x20} gives finger 1 at (16,32).
    seen.push_back(call_text("OnGestureFingerStart", finger, x, y));
  }
  void OnGestureFingerProgress(unsigned finger, int x, int y) override {
    // 0x6501 function 3 reads the same layout as function 2: {1,0x00,0x11,0x00,0x21} gives finger
    // 1 at (17,33).
    seen.push_back(call_text("OnGestureFingerProgress", finger, x, y));
  }
  void OnGestureDxDy(unsigned gesture, int dx, int dy) override { seen.push_back(call_text("OnGestureDxDy", gesture, dx, dy)); }
  void OnGestureUnknown(unsigned function, Bytes payload) override {
    // A 0x6501 notification whose function has no handler of its own arrives here instead of being
    // dropped: function 9 with three bytes gives (9,3).
    seen.push_back(call_text("OnGestureUnknown", function, payload.size()));
  }
  void OnParamChange(unsigned swid, unsigned param, unsigned value) override {
    // 0x6501 function 8 from another program with {2,0x01,0x2C} gives software id 3, parameter 2
    // and value 300. A function 7 read, or the two-byte response, produces nothing.
    seen.push_back(call_text("OnParamChange", swid, param, value));
  }
  void OnGestureEnabled(unsigned swid, unsigned gesture, bool enabled) override {
    // 0x6501 function 2 from another program with {4,1,0} gives (3,4,1).
    seen.push_back(call_text("OnGestureEnabled", swid, gesture, enabled));
  }
  void OnGestureDiverted(unsigned swid, unsigned gesture, bool diverted) override {
    // 0x6501 function 4 from another program with {4,0,0} gives (3,4,0).
    seen.push_back(call_text("OnGestureDiverted", swid, gesture, diverted));
  }

  std::vector<std::string> seen;
  std::shared_ptr<IDevice> expected_device;
};

// One row of the table: it routes one payload to one fresh feature and lists the log lines this
// must produce.
struct EventCase {
  // Shown by SCOPED_TRACE when the row fails.
  const char* name;
  // The feature id handed to make_catalogue_feature.
  int id;
  bool notification;  // else another program's response with software id 3
  // The function number, used as the notification's function or the response's function.
  unsigned function;
  // Raw bytes after the function byte; short forms check that a feature drops what it can't read
  // in full.
  Bytes payload;
  // Expected log lines in order; an empty list asserts that nothing is produced.
  std::vector<std::string> events;
};

// Rows are grouped by feature, and each working row usually sits next to a short, wrong-function,
// read-only or out-of-range variant that must stay silent. Every response row comes from software
// id 3, which is why handlers that carry a software id log 3.
const EventCase kEvents[] = {
    {"0021 regenerated by the device", 0x0021, true, 2, {0, 0, 0}, {"onRegenerateIdentifier(0)"}},
    {"0021 regenerated by another program", 0x0021, false, 2, {0, 0, 0}, {"onRegenerateIdentifier(3)"}},
    {"0021 another program reads it", 0x0021, false, 0, {4, 1, 2}, {}},
    {"1000 level", 0x1000, true, 0, {55, 50, 0, 0}, {"onBatteryLevelStatus(55,50,0)"}},
    {"1000 short", 0x1000, true, 0, {55, 50}, {}},
    {"1000 other function", 0x1000, true, 1, {55, 50, 0}, {}},
    {"1001 battery", 0x1001, true, 0, {0x0E, 0x10, 0x02, 15}, {"OnBatteryInfoChange(3600,2,15)"}},
    {"1001 short", 0x1001, true, 0, {0x0E, 0x10, 0x02}, {}},
    {"1800 any notification", 0x1800, true, 3, {1, 2, 3, 4, 5}, {"onTestResponse(3,5)"}},
    {"1814 cookie written by another program", 0x1814, false, 3, {2, 0x42, 0}, {"onCookieChange(1,2,66)"}},
    {"1814 another program switches host", 0x1814, false, 1, {2, 0, 0}, {}},
    {"1981 backlight", 0x1981, true, 0, {0, 4, 0, 30, 0, 1}, {"onBacklightChangeEvent(4,30,1)"}},
    {"1981 short", 0x1981, true, 0, {0, 4, 0, 30, 0}, {}},
    {"1982 backlight", 0x1982, true, 0, {8, 3, 1, 2, 3}, {"onBacklightInfoEvent(8,3,1,2,3)"}},
    {"1982 short", 0x1982, true, 0, {8, 3, 1, 2}, {}},
    {"1983 backlight", 0x1983, true, 0, {4, 0, 0, 1, 0}, {"onBacklightEventChange(4,0,0,1,0)"}},
    {"1983 other function", 0x1983, true, 1, {4, 0, 0, 1, 0}, {}},
    {"1B00 key pressed", 0x1B00, true, 0, {1, 0x00, 0x0A, 0}, {"onKeyChange(10;)"}},
    {"1A01 raw", 0x1A01, true, 0, {0x00, 0x01, 0xFF, 0xFF, 0x00, 0x02}, {"onRawXYZReport(1,-1,2)"}},
    {"1A01 orientation", 0x1A01, true, 1, {0x00, 0x03, 0x00, 0x00, 0x80, 0x00}, {"onNotif1(3,0,-32768)"}},
    {"1A01 short orientation", 0x1A01, true, 1, {0x00, 0x03, 0x00, 0x00, 0x80}, {}},
    {"1A01 motion gesture", 0x1A01, true, 2, {0x04, 0, 0}, {"onNotif2(4)"}},
    {"1B03 two keys pressed", 0x1B03, true, 0, {2, 0x00, 0xC3, 0x01, 0x52}, {"onKeyChange(195;338;)"}},
    {"1B03 all released", 0x1B03, true, 0, {0, 0, 0}, {"onKeyChange()"}},
    {"1B03 count beyond the payload", 0x1B03, true, 0, {2, 0x00, 0xC3}, {}},
    {"1B03 diverted by another program", 0x1B03, false, 5, {0x00, 0xC3, 0x01}, {"OnKeyDiverted(3,195,1)"}},
    {"1B03 another program reads it", 0x1B03, false, 4, {0x00, 0xC3, 0x01}, {}},
    {"1B04 key pressed", 0x1B04, true, 0, {1, 0x00, 0x52, 0}, {"onKeyChange(82;)"}},
    {"1B04 raw motion", 0x1B04, true, 1, {0xFF, 0xFE, 0x00, 0x05}, {"onRawXY(-2,5)"}},
    {"1B04 short raw motion", 0x1B04, true, 1, {0xFF, 0xFE, 0x00}, {}},
    {"1B04 remapped by another program", 0x1B04, false, 3, {0x00, 0x52, 0x02, 0x00, 0x53},
     {"OnKeyDiverted(3,82,0,1,83)"}},
    {"1B04 short response", 0x1B04, false, 3, {0x00, 0x52, 0x02}, {}},
    {"2005 swap set by another program", 0x2005, false, 1, {0x01, 0, 0}, {"onSettingChange(3,1)"}},
    {"2005 swap cleared by another program", 0x2005, false, 1, {0x00, 0, 0}, {"onSettingChange(3,0)"}},
    {"2005 another program reads the mode", 0x2005, false, 0, {0x01, 0, 0}, {}},
    {"2005 notification", 0x2005, true, 1, {0x01, 0, 0}, {}},
    {"2121 high-resolution movement", 0x2121, true, 0, {0x12, 0xFF, 0xFD, 0x00, 0x01}, {"onWheelMovement(1,2,-3,1)"}},
    {"2121 short movement", 0x2121, true, 0, {0x12, 0xFF, 0xFD, 0x00}, {}},
    {"2121 ratchet switch", 0x2121, true, 1, {0x01, 0, 0}, {"onRatchetSwitch(1)"}},
    {"2121 mode set by another program", 0x2121, false, 2, {0x05, 8, 24}, {"onSettingChange(3,1,0,1,8,24)"}},
    {"2121 another program reads the mode", 0x2121, false, 1, {0x05, 8, 24}, {}},
    {"2130 wheel", 0x2130, true, 0, {0xFF, 0xF6, 0x00, 0x02}, {"onWheelMovement(-10,2)"}},
    {"2130 short", 0x2130, true, 0, {0xFF, 0xF6, 0x00}, {}},
    {"40A2 inversion set by another program", 0x40A2, false, 1, {0x02, 0, 0}, {"onSettingChange(3,1)"}},
    {"40A2 another program reads it", 0x40A2, false, 0, {0x01, 0, 0}, {}},
    {"40A3 Fn lock", 0x40A3, true, 0, {1, 1, 1, 0}, {"onFLockChange(1,1,1,0)"}},
    {"40A3 short", 0x40A3, true, 0, {1, 1, 1}, {}},
    {"2240 shutter calibrated", 0x2240, true, 0, {1, 40, 0}, {"onShutterCalibrationDone(1,40)"}},
    {"2240 squal calibrated", 0x2240, true, 1, {0, 10, 90}, {"onSqualCalibrationDone(0,10,90)"}},
    {"2240 short shutter report", 0x2240, true, 0, {1}, {}},
    {"2240 other function", 0x2240, true, 2, {1, 40, 0}, {}},
    {"2400 raw data", 0x2400, true, 0, {3, 0xAA, 0xBB, 0xCC}, {"onHybridRawData(3,170)"}},
    {"2400 raw data beyond the payload", 0x2400, true, 0, {3, 0xAA, 0xBB}, {}},
    {"2400 state", 0x2400, true, 1, {1, 0x01, 0x2C}, {"onHybridStateChange(1,300)"}},
    {"2400 short state", 0x2400, true, 1, {1, 0x01}, {}},
    {"4220 lock keys", 0x4220, true, 0, {0x06, 0, 0}, {"onLockKeyChange(6)"}},
    {"4220 empty", 0x4220, true, 0, {}, {}},
    {"4521 keys set by another program", 0x4521, false, 2, {0x15, 0, 0}, {"onSettingChange(3,1,0,1,0,1)"}},
    {"4521 another program reads them", 0x4521, false, 1, {0x15, 0, 0}, {}},
    {"4530 platform", 0x4530, true, 0, {0x01, 0, 0}, {"onPlatformChangeEvent(1)"}},
    {"4530 other function", 0x4530, true, 1, {0x01, 0, 0}, {}},
    {"4531 platform", 0x4531, true, 0, {2, 1, 1}, {"onPlatformChangeEvent(2,1,1)"}},
    {"4531 short", 0x4531, true, 0, {2, 1}, {}},
    {"4600 crown turned", 0x4600, true, 0, {1, 0x00, 0x10, 0xFF, 0xFF}, {"onCrownEvent(1,16,-1)"}},
    {"4600 short", 0x4600, true, 0, {1, 0x00, 0x10, 0xFF}, {}},
    {"4600 mode set by another program", 0x4600, false, 2, {1, 1, 0}, {"onModeChanged(3,1,1)"}},
    {"6010 gesture", 0x6010, true, 0, {4, 0x00, 0x05, 0xFF, 0xFB}, {"onGesture(4,5,-5)"}},
    {"6010 short", 0x6010, true, 0, {4, 0x00, 0x05, 0xFF}, {}},
    {"6012 gesture", 0x6012, true, 0, {1, 0, 0, 0, 0}, {"onGesture(1,0,0)"}},
    {"6100 two fingers", 0x6100, true, 0, {0, 1, 0, 2, 0, 3, 0, 4, 2}, {"onDualXYData(1,2,3,4,2)"}},
    {"6100 short", 0x6100, true, 0, {0, 1, 0, 2, 0, 3, 0, 4}, {}},
    {"6100 mode", 0x6100, true, 1, {1, 0, 0}, {"onModeChanged(1)"}},
    {"8010 G-keys", 0x8010, true, 0, {0x81, 0x00, 0x02, 0x00, 0x77}, {"onButtonReport(129;0;2;0;)"}},
    {"8010 short", 0x8010, true, 0, {0x81, 0x00, 0x02}, {}},
    {"8020 M-keys", 0x8020, true, 0, {0x04, 0, 0}, {"onButtonReport(4)"}},
    {"8030 MR pressed", 0x8030, true, 0, {0x01, 0, 0}, {"onButtonReport(1)"}},
    {"8030 MR released", 0x8030, true, 0, {0x00, 0, 0}, {"onButtonReport(0)"}},
    {"8110 buttons", 0x8110, true, 0, {0x01, 0x04, 0}, {"onButtonReport16(260)"}},
    {"8110 short", 0x8110, true, 0, {0x01}, {}},
    {"8111 latency", 0x8111, true, 0, {0x00, 0x07, 0x03, 0xE8}, {"onLatencyEvent(7,1000)"}},
    {"8111 short", 0x8111, true, 0, {0x00, 0x07, 0x03}, {}},
    {"8120 attachments", 0x8120, true, 0, {2, 1, 9, 3, 4}, {"onAttachmentChanged(1:9;3:4;)"}},
    {"8120 count beyond the payload", 0x8120, true, 0, {2, 1, 9, 3}, {}},
    {"8090 mode", 0x8090, true, 0, {0x02, 0x40, 0}, {"onStatusReport(2,64)"}},
    {"8090 short", 0x8090, true, 0, {0x02}, {}},
    {"8100 profile activated", 0x8100, true, 0, {0, 2, 1}, {"onProfileActivated(0,2,1)"}},
    {"8100 resolution changed", 0x8100, true, 1, {1, 1, 4}, {"onActiveProfileResolutionChanged(1,1,4)"}},
    {"8100 short", 0x8100, true, 0, {0, 2}, {}},
    {"8100 other function", 0x8100, true, 2, {0, 2, 1}, {}},
    {"8123 expired", 0x8123, true, 0, {2, 3, 7}, {"onExpiredForces(3;7;)"}},
    {"8123 count beyond the payload", 0x8123, true, 0, {3, 3, 7}, {}},
    {"1BC0 usages pressed", 0x1BC0, true, 0, {0x00, 0x0C, 2, 0x00, 0xE9, 0x00, 0xEA}, {"OnUsageEvent(12:233;234;)"}},
    {"1BC0 all released", 0x1BC0, true, 0, {0x00, 0x07, 0, 0}, {"OnUsageEvent(7:)"}},
    {"1BC0 count beyond the payload", 0x1BC0, true, 0, {0x00, 0x0C, 2, 0x00, 0xE9, 0x00}, {}},
    {"1BC0 no page", 0x1BC0, true, 0, {0x00}, {}},
    {"1F1F property changed", 0x1F1F, true, 0, {0x10, 0, 0}, {"onPropertyChanged(16)"}},
    {"1F1F empty", 0x1F1F, true, 0, {}, {}},
    {"1F1F another program writes", 0x1F1F, false, 3, {0x10, 0, 0}, {}},
    {"1F20 state", 0x1F20, true, 0, {0x0E, 0x74, 60, 1}, {"onStatusChange(3700,60,1)"}},
    {"1F20 short", 0x1F20, true, 0, {0x0E, 0x74, 60}, {}},
    {"6500 swipe", 0x6500, true, 0, {1, 3, 2, 3}, {"OnGestureSwipeEvent(1,3,2,3)"}},
    {"6500 swipe in no direction", 0x6500, true, 0, {1, 3, 2, 4}, {}},
    {"6500 scroll", 0x6500, true, 0, {2, 2, 1, 0x00, 0x10, 0x00, 0x20, 0xFF, 0xFF, 0x00, 0x02},
     {"OnGestureScrollEvent(2,2,1,16,32,-1,2)"}},
    {"6500 short scroll", 0x6500, true, 0, {2, 2, 1, 0x00, 0x10, 0x00, 0x20, 0xFF, 0xFF, 0x00}, {}},
    {"6500 zoom", 0x6500, true, 0, {3, 2, 0, 0x00, 0x01, 0x00, 0x02, 0x04, 0x00}, {"OnGestureZoomEvent(3,2,0,1,2,1024)"}},
    {"6500 tap", 0x6500, true, 0, {4, 1, 2, 0x00, 0x05, 0x00, 0x06}, {"OnGestureTapEvent(4,1,2,5,6)"}},
    {"6500 rotate", 0x6500, true, 0, {5, 2, 1, 0, 1, 0, 2, 0xFC, 0x18}, {"OnGestureRotateEvent(5,2,1,1,2,-1000)"}},
    {"6500 unknown kind", 0x6500, true, 0, {6, 2, 1, 0, 1, 0, 2, 0, 3, 0, 4}, {}},
    {"6500 unknown event type", 0x6500, true, 0, {4, 1, 3, 0x00, 0x05, 0x00, 0x06}, {}},
    {"6501 gesture", 0x6501, true, 0, {7, 1, 0}, {"OnGesture(7,1)"}},
    {"6501 trigger", 0x6501, true, 1, {7, 0x01, 0x00, 0x00, 0x80}, {"OnGestureTriggerXY(7,256,128)"}},
    {"6501 finger start", 0x6501, true, 2, {1, 0x00, 0x10, 0x00, 0x20}, {"OnGestureFingerStart(1,16,32)"}},
    {"6501 finger progress", 0x6501, true, 3, {1, 0x00, 0x11, 0x00, 0x21}, {"OnGestureFingerProgress(1,17,33)"}},
    {"6501 movement", 0x6501, true, 4, {7, 0xFF, 0xFE, 0x00, 0x03}, {"OnGestureDxDy(7,-2,3)"}},
    {"6501 short movement", 0x6501, true, 4, {7, 0xFF, 0xFE, 0x00}, {}},
    {"6501 unknown notification", 0x6501, true, 9, {1, 2, 3}, {"OnGestureUnknown(9,3)"}},
    {"6501 parameter set by another program", 0x6501, false, 8, {2, 0x01, 0x2C}, {"OnParamChange(3,2,300)"}},
    {"6501 gesture enabled by another program", 0x6501, false, 2, {4, 1, 0}, {"OnGestureEnabled(3,4,1)"}},
    {"6501 gesture diverted by another program", 0x6501, false, 4, {4, 0, 0}, {"OnGestureDiverted(3,4,0)"}},
    {"6501 another program reads a parameter", 0x6501, false, 7, {2, 0x01, 0x2C}, {}},
    {"6501 short parameter response", 0x6501, false, 8, {2, 0x01}, {}},
    {"8070 sync", 0x8070, true, 0, {0x12, 0x34, 0x56}, {"onSyncReport(3,18)"}},
    {"8070 other function", 0x8070, true, 1, {0x12, 0x34, 0x56}, {}},
};

// Each row gets its own FakeDevice, feature and EventLog, so no subscription or logged line
// carries over from one row to the next.
TEST(CatalogueEvents, EachDecodesFromItsReport) {
  for (const EventCase& c : kEvents) {
    SCOPED_TRACE(c.name);
    auto device = std::make_shared<FakeDevice>();
    std::shared_ptr<Feature> feature = make_catalogue_feature(c.id, device);
    EventLog log;
    // Set before routing so onCookieChange can tell whether the feature passed its own device.
    log.expected_device = device;
    log.attach(feature);
    if (c.notification) {
      // The function is cast to int because routeFeatureReport takes an int, while
      // routeUnexpectedResponse takes the unsigned value.
      feature->routeFeatureReport(static_cast<int>(c.function), c.payload);
    } else {
      // Software id 3 stands for another program whose response this device receives; the handlers
      // above then log 3 as the software id.
      feature->routeUnexpectedResponse(c.function, 3, c.payload);
    }
    // Comparing whole vectors checks the count and order of the events as well as their text, so
    // an extra or repeated event fails the row.
    EXPECT_EQ(log.seen, c.events);
  }
}

}  // namespace
}  // namespace dovod::testing
