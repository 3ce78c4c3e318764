#pragma once
// The catalogue of feature classes, one row per class in id order: ROW(id as written in the class
// name, class, logged or unlogged). The registry's creators, the force-inclusion classes and their
// "included" lines are all made from these rows, so a class is registered exactly when it is listed
// here. A unit whose class has no row fails to compile (its creator and force-inclusion class are
// undeclared); a row whose unit is missing fails to link. An unlogged row has no force-inclusion
// class; the registry's reference to its creator is what links its unit in.

#include <array>
#include <memory>

#include "dovod/Types.h"

#define DOVOD_FEATURE_CATALOGUE(ROW)                          \
  ROW(0000, Feature0000Root, logged)                          \
  ROW(0001, Feature0001FeatureSet, logged)                    \
  ROW(0003, Feature0003FirmwareInfo, logged)                  \
  ROW(0005, Feature0005DeviceNameType, logged)                \
  ROW(0007, Feature0007DeviceFriendlyName, logged)            \
  ROW(0020, Feature0020ConfigChange, logged)                  \
  ROW(0021, Feature0021CryptoIdentifier, logged)              \
  ROW(00c0, Feature00c0DFUControl, logged)                    \
  ROW(00c1, Feature00c1DFUControl, logged)                    \
  ROW(00c2, Feature00c2DFUControl, logged)                    \
  ROW(00d0, Feature00d0DFU, logged)                           \
  ROW(1000, Feature1000BatteryUnifiedLeveStatus, logged)      \
  ROW(1001, Feature1001BatteryVoltage, logged)                \
  ROW(1300, Feature1300LEDControl, logged)                    \
  ROW(1800, Feature1800GenericTest, logged)                   \
  ROW(1802, Feature1802DeviceReset, logged)                   \
  ROW(1805, Feature1805OOBState, logged)                      \
  ROW(1806, Feature1806ConfigurableDeviceProperties, logged)  \
  ROW(1814, Feature1814ChangeHost, unlogged)                  \
  ROW(1815, Feature1815HostsInfos, unlogged)                  \
  ROW(1981, Feature1981KeyboardBacklight, logged)             \
  ROW(1982, Feature1982Backlight, logged)                     \
  ROW(1983, Feature1983KeyboardBacklight, logged)             \
  ROW(1A00, Feature1A00PresenterControl, logged)              \
  ROW(1A01, Feature1A013DSensor, logged)                      \
  ROW(1B00, Feature1B00SpecialKeys, logged)                   \
  ROW(1B03, Feature1B03SpecialKeys, logged)                   \
  ROW(1B04, Feature1B04SpecialKeys, logged)                   \
  ROW(1BC0, Feature1BC0ReportHIDUsages, logged)               \
  ROW(1C00, Feature1C00PersistentRemappableAction, logged)    \
  ROW(1D4B, Feature1D4BWirelessStatus, logged)                \
  ROW(1E00, Feature1E00EnableHiddenFeatures, logged)          \
  ROW(1F1F, Feature1F1FFirmwareProperties, logged)            \
  ROW(1F20, Feature1F20ADCMeasurement, logged)                \
  ROW(2005, Feature2005ButtonSwapCancel, logged)              \
  ROW(2006, Feature2006PointerAxesOrientation, logged)        \
  ROW(2110, Feature2110SmartShift, logged)                    \
  ROW(2121, Feature2121HiResWheel, logged)                    \
  ROW(2130, Feature2130RatchetWheel, logged)                  \
  ROW(2201, Feature2201AdjustableDPI, logged)                 \
  ROW(2205, Feature2205PointerMotionScaling, logged)          \
  ROW(2230, Feature2230AngleSnapping, logged)                 \
  ROW(2240, Feature2240SurfaceTuning, logged)                 \
  ROW(2400, Feature2400HybridTracking, logged)                \
  ROW(40A0, Feature40A0FnInversion, logged)                   \
  ROW(40A2, Feature40A2FnInversion, logged)                   \
  ROW(40A3, Feature40A3FnInversion, logged)                   \
  ROW(4220, Feature4220LockKeyState, logged)                  \
  ROW(4521, Feature4521DisableKeys, logged)                   \
  ROW(4522, Feature4522DisableKeysByUsage, logged)            \
  ROW(4530, Feature4530DualPlatform, logged)                  \
  ROW(4531, Feature4531MultiPlatform, logged)                 \
  ROW(4540, Feature4540KBLayout, logged)                      \
  ROW(4600, Feature4600Crown, logged)                         \
  ROW(6010, Feature6010Gestures, logged)                      \
  ROW(6012, Feature6012Gestures, logged)                      \
  ROW(6100, Feature6100TouchPadRawXY, logged)                 \
  ROW(6500, Feature6500Gestures, logged)                      \
  ROW(6501, Feature6501Gestures, logged)                      \
  ROW(8010, Feature8010Gkey, logged)                          \
  ROW(8020, Feature8020Mkeys, logged)                         \
  ROW(8030, Feature8030MR, logged)                            \
  ROW(8060, Feature8060ReportRate, logged)                    \
  ROW(8070, Feature8070ColorLEDEffects, logged)               \
  ROW(8080, Feature8080PerKeyLighting, logged)                \
  ROW(8090, Feature8090ModeStatus, logged)                    \
  ROW(8100, Feature8100OnboardProfiles, logged)               \
  ROW(8110, Feature8110MouseButtonSpy, logged)                \
  ROW(8111, Feature8111LatencyMonitoring, logged)             \
  ROW(8120, Feature8120GamingAttachments, logged)             \
  ROW(8123, Feature8123ForceFeedback, logged)                 \
  ROW(8300, Feature8300Sidetone, logged)                      \
  ROW(8310, Feature8310Equalizer, logged)

namespace dovod {

class IDevice;
class Feature;

namespace feature_catalogue {

using Creator = std::shared_ptr<Feature> (*)(Byte index, std::weak_ptr<IDevice> device);

#define DOVOD_DECLARE_FEATURE_CREATOR(text, cls, kind) \
  std::shared_ptr<Feature> create_##cls(Byte index, std::weak_ptr<IDevice> device);
DOVOD_FEATURE_CATALOGUE(DOVOD_DECLARE_FEATURE_CREATOR)
#undef DOVOD_DECLARE_FEATURE_CREATOR

struct Row {
  int id;
  const char* id_text;     // the id as the class name writes it ("00d0", "1D4B")
  const char* class_name;
  Creator create;
  bool logged;             // has a force-inclusion class and an "included" line
};

#define DOVOD_FEATURE_ROW(text, cls, kind) Row{0x##text, #text, #cls, &create_##cls, DOVOD_ROW_IS_##kind},
#define DOVOD_ROW_IS_logged true
#define DOVOD_ROW_IS_unlogged false
inline constexpr std::array kRows{DOVOD_FEATURE_CATALOGUE(DOVOD_FEATURE_ROW)};
#undef DOVOD_FEATURE_ROW
#undef DOVOD_ROW_IS_logged
#undef DOVOD_ROW_IS_unlogged

}  // namespace feature_catalogue

// One class per logged row with only a constructor; its first object in the process logs the
// "included" line of its feature (FeatureUnit.h defines the constructors).
#define DOVOD_DECLARE_FORCE_INCLUSION(text, cls, kind) DOVOD_DECLARE_FORCE_INCLUSION_##kind(text)
#define DOVOD_DECLARE_FORCE_INCLUSION_unlogged(text)
#define DOVOD_DECLARE_FORCE_INCLUSION_logged(text) \
  class IFeatureForceInclusion##text {             \
   public:                                         \
    IFeatureForceInclusion##text();                \
  };
DOVOD_FEATURE_CATALOGUE(DOVOD_DECLARE_FORCE_INCLUSION)
#undef DOVOD_DECLARE_FORCE_INCLUSION
#undef DOVOD_DECLARE_FORCE_INCLUSION_unlogged
#undef DOVOD_DECLARE_FORCE_INCLUSION_logged

}  // namespace dovod
