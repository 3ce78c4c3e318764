#pragma once
// The catalogue of feature classes, one row per class in id order: ROW(id as written in the class
// name, class). The registry's creators, the force-inclusion classes and their "included" lines are
// all made from these rows, so a class is registered exactly when it is listed here. A unit whose
// class has no row fails to compile (its creator and force-inclusion class are undeclared); a row
// whose unit is missing fails to link.

#include <array>
#include <memory>

#include "dovod/Types.h"

#define DOVOD_FEATURE_CATALOGUE(ROW)              \
  ROW(0000, Feature0000Root)                      \
  ROW(0001, Feature0001FeatureSet)                \
  ROW(0003, Feature0003FirmwareInfo)              \
  ROW(0005, Feature0005DeviceNameType)            \
  ROW(0020, Feature0020ConfigChange)              \
  ROW(0021, Feature0021CryptoIdentifier)          \
  ROW(00c0, Feature00c0DFUControl)                \
  ROW(00c1, Feature00c1DFUControl)                \
  ROW(00c2, Feature00c2DFUControl)                \
  ROW(00d0, Feature00d0DFU)                       \
  ROW(1000, Feature1000BatteryUnifiedLeveStatus)  \
  ROW(1800, Feature1800GenericTest)               \
  ROW(1802, Feature1802DeviceReset)               \
  ROW(1805, Feature1805OOBState)                  \
  ROW(1981, Feature1981KeyboardBacklight)         \
  ROW(1B03, Feature1B03SpecialKeys)               \
  ROW(1B04, Feature1B04SpecialKeys)               \
  ROW(1D4B, Feature1D4BWirelessStatus)            \
  ROW(1E00, Feature1E00EnableHiddenFeatures)      \
  ROW(2005, Feature2005ButtonSwapCancel)          \
  ROW(2006, Feature2006PointerAxesOrientation)    \
  ROW(2110, Feature2110SmartShift)                \
  ROW(2130, Feature2130RatchetWheel)              \
  ROW(2201, Feature2201AdjustableDPI)             \
  ROW(2205, Feature2205PointerMotionScaling)      \
  ROW(2230, Feature2230AngleSnapping)             \
  ROW(40A0, Feature40A0FnInversion)               \
  ROW(40A2, Feature40A2FnInversion)               \
  ROW(4220, Feature4220LockKeyState)              \
  ROW(4521, Feature4521DisableKeys)               \
  ROW(4530, Feature4530DualPlatform)              \
  ROW(4540, Feature4540KBLayout)                  \
  ROW(8010, Feature8010Gkey)                      \
  ROW(8020, Feature8020Mkeys)                     \
  ROW(8030, Feature8030MR)                        \
  ROW(8060, Feature8060ReportRate)                \
  ROW(8090, Feature8090ModeStatus)                \
  ROW(8300, Feature8300Sidetone)

namespace dovod {

class IDevice;
class Feature;

namespace feature_catalogue {

using Creator = std::shared_ptr<Feature> (*)(Byte index, std::weak_ptr<IDevice> device);

#define DOVOD_DECLARE_FEATURE_CREATOR(text, cls) \
  std::shared_ptr<Feature> create_##cls(Byte index, std::weak_ptr<IDevice> device);
DOVOD_FEATURE_CATALOGUE(DOVOD_DECLARE_FEATURE_CREATOR)
#undef DOVOD_DECLARE_FEATURE_CREATOR

struct Row {
  int id;
  const char* id_text;     // the id as the class name writes it ("00d0", "1D4B")
  const char* class_name;
  Creator create;
};

#define DOVOD_FEATURE_ROW(text, cls) Row{0x##text, #text, #cls, &create_##cls},
inline constexpr std::array kRows{DOVOD_FEATURE_CATALOGUE(DOVOD_FEATURE_ROW)};
#undef DOVOD_FEATURE_ROW

}  // namespace feature_catalogue

// One class per row with only a constructor; its first object in the process logs the "included"
// line of its feature (FeatureUnit.h defines the constructors).
#define DOVOD_DECLARE_FORCE_INCLUSION(text, cls) \
  class IFeatureForceInclusion##text {           \
   public:                                       \
    IFeatureForceInclusion##text();              \
  };
DOVOD_FEATURE_CATALOGUE(DOVOD_DECLARE_FORCE_INCLUSION)
#undef DOVOD_DECLARE_FORCE_INCLUSION

}  // namespace dovod
