/*
 * Checks the feature registry against the catalogue table and against a local table that pairs
 * each known id with a cast to that id's interface. The first test ties the catalogue rows to the
 * registry's ids and to the local table. The second creates every known id and checks that the
 * object carries the id, index and device it was given, and that it casts to its own interface and
 * to no other. Further tests cover an unregistered id, how a feature holds its device, and the
 * "included" log line that force-inclusion objects write once per flag.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeDevice.h"
#include "LogCapture.h"
#include "dovod/IFeature0000Root.h"
#include "dovod/IFeature0001FeatureSet.h"
#include "dovod/IFeature0003FirmwareInfo.h"
#include "dovod/IFeature0005DeviceNameType.h"
#include "dovod/IFeature0007DeviceFriendlyName.h"
#include "dovod/IFeature0020ConfigChange.h"
#include "dovod/IFeature0021CryptoIdentifier.h"
#include "dovod/IFeature00c0DFUControl.h"
#include "dovod/IFeature00c1DFUControl.h"
#include "dovod/IFeature00c2DFUControl.h"
#include "dovod/IFeature00d0DFU.h"
#include "dovod/IFeature1000BatteryUnifiedLevelStatus.h"
#include "dovod/IFeature1001BatteryVoltage.h"
#include "dovod/IFeature1300LEDControl.h"
#include "dovod/IFeature1800GenericTest.h"
#include "dovod/IFeature1802DeviceReset.h"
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
#include "dovod/IFeature1D4BWirelessStatus.h"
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
#include "protocol/FeatureRegistry.h"
#include "protocol/features/FeatureCatalogue.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod::testing {
namespace {

// dynamic_pointer_cast gives null both for a null feature and for a feature whose class does not
// derive from I, so either case counts as "does not cast".
template <class I>
bool casts_to(const std::shared_ptr<IFeature>& feature) {
  return std::dynamic_pointer_cast<I>(feature) != nullptr;
}

// An id paired with a predicate that tells whether a created feature is that id's interface.
struct Known {
  int id;
  std::function<bool(const std::shared_ptr<IFeature>&)> casts;
};

// Every catalogue row must have an entry here, and each created object is tried against every
// entry. That makes this table the reference for which interface belongs to which id.
const Known kKnown[] = {
    {0x0000, casts_to<IFeature0000Root>},
    {0x0001, casts_to<IFeature0001FeatureSet>},
    {0x0003, casts_to<IFeature0003FirmwareInfo>},
    {0x0005, casts_to<IFeature0005DeviceNameType>},
    {0x0007, casts_to<IFeature0007DeviceFriendlyName>},
    {0x0020, casts_to<IFeature0020ConfigChange>},
    {0x0021, casts_to<IFeature0021CryptoIdentifier>},
    {0x00C0, casts_to<IFeature00c0DFUControl>},
    {0x00C1, casts_to<IFeature00c1DFUControl>},
    {0x00C2, casts_to<IFeature00c2DFUControl>},
    {0x00D0, casts_to<IFeature00d0DFU>},
    {0x1000, casts_to<IFeature1000BatteryUnifiedLevelStatus>},
    {0x1001, casts_to<IFeature1001BatteryVoltage>},
    {0x1300, casts_to<IFeature1300LEDControl>},
    {0x1800, casts_to<IFeature1800GenericTest>},
    {0x1802, casts_to<IFeature1802DeviceReset>},
    {0x1805, casts_to<IFeature1805OOBState>},
    {0x1806, casts_to<IFeature1806ConfigurableDeviceProperties>},
    {0x1814, casts_to<IFeature1814ChangeHost>},
    {0x1815, casts_to<IFeature1815HostsInfos>},
    {0x1981, casts_to<IFeature1981KeyboardBacklight>},
    {0x1982, casts_to<IFeature1982Backlight>},
    {0x1983, casts_to<IFeature1983KeyboardBacklight>},
    {0x1A00, casts_to<IFeature1A00PresenterControl>},
    {0x1A01, casts_to<IFeature1A013DSensor>},
    {0x1B00, casts_to<IFeature1B00SpecialKeys>},
    {0x1B03, casts_to<IFeature1B03SpecialKeys>},
    {0x1B04, casts_to<IFeature1B04SpecialKeys>},
    {0x1BC0, casts_to<IFeature1BC0ReportHIDUsages>},
    {0x1C00, casts_to<IFeature1C00PersistentRemappableAction>},
    {0x1D4B, casts_to<IFeature1D4BWirelessStatus>},
    {0x1E00, casts_to<IFeature1E00EnableHiddenFeatures>},
    {0x1F1F, casts_to<IFeature1F1FFirmwareProperties>},
    {0x1F20, casts_to<IFeature1F20ADCMeasurement>},
    {0x2005, casts_to<IFeature2005ButtonSwapCancel>},
    {0x2006, casts_to<IFeature2006PointerAxesOrientation>},
    {0x2110, casts_to<IFeature2110SmartShift>},
    {0x2121, casts_to<IFeature2121HiResWheel>},
    {0x2130, casts_to<IFeature2130RatchetWheel>},
    {0x2201, casts_to<IFeature2201AdjustableDPI>},
    {0x2205, casts_to<IFeature2205PointerMotionScaling>},
    {0x2230, casts_to<IFeature2230AngleSnapping>},
    {0x2240, casts_to<IFeature2240SurfaceTuning>},
    {0x2400, casts_to<IFeature2400HybridTracking>},
    {0x40A0, casts_to<IFeature40A0FnInversion>},
    {0x40A2, casts_to<IFeature40A2FnInversion>},
    {0x40A3, casts_to<IFeature40A3FnInversion>},
    {0x4220, casts_to<IFeature4220LockKeyState>},
    {0x4521, casts_to<IFeature4521DisableKeys>},
    {0x4522, casts_to<IFeature4522DKU>},
    {0x4530, casts_to<IFeature4530DualPlatform>},
    {0x4531, casts_to<IFeature4531MultiPlatform>},
    {0x4540, casts_to<IFeature4540KBLayout>},
    {0x4600, casts_to<IFeature4600Crown>},
    {0x6010, casts_to<IFeature6010Gestures>},
    {0x6012, casts_to<IFeature6012Gestures>},
    {0x6100, casts_to<IFeature6100TouchPadRawXY>},
    {0x6500, casts_to<IFeature6500Gestures>},
    {0x6501, casts_to<IFeature6501Gestures>},
    {0x8010, casts_to<IFeature8010Gkey>},
    {0x8020, casts_to<IFeature8020Mkeys>},
    {0x8030, casts_to<IFeature8030MR>},
    {0x8060, casts_to<IFeature8060ReportRate>},
    {0x8070, casts_to<IFeature8070ColorLEDEffects>},
    {0x8080, casts_to<IFeature8080PerKeyLighting>},
    {0x8090, casts_to<IFeature8090ModeStatus>},
    {0x8100, casts_to<IFeature8100OnboardProfiles>},
    {0x8110, casts_to<IFeature8110MouseButtonSpy>},
    {0x8111, casts_to<IFeature8111LatencyMonitoring>},
    {0x8120, casts_to<IFeature8120GamingAttachments>},
    {0x8123, casts_to<IFeature8123ForceFeedback>},
    {0x8300, casts_to<IFeature8300Sidetone>},
    {0x8310, casts_to<IFeature8310Equalizer>},
};

// For each catalogue row, checks that the class name starts with "Feature" plus the id text and
// that the text parses back to the id. Only the two host features may have the logged flag clear.
// The rows must then be sorted and must equal the registry's ids in order and count, so a registry
// entry missing from the catalogue, or an extra one, fails here.
TEST(FeatureRegistry, HoldsExactlyTheCatalogueTableAndEveryRowIsKnownHere) {
  std::vector<int> rows;
  for (const feature_catalogue::Row& row : feature_catalogue::kRows) {
    // Every failure inside the loop names the row's class.
    SCOPED_TRACE(row.class_name);
    rows.push_back(row.id);
    // rfind with start position 0 can only match at the front, so the result is 0 exactly when the
    // name begins with the prefix, and npos otherwise.
    EXPECT_EQ(std::string(row.class_name).rfind(std::string("Feature") + row.id_text, 0), 0u);
    // Parsed as hexadecimal, so a text such as "1A01" gives 0x1A01 and "00d0" gives 0xD0; hex
    // digits match in either case.
    EXPECT_EQ(std::strtol(row.id_text, nullptr, 16), row.id);
    // Only the host-switching features have no force-inclusion class and no "included" line.
    EXPECT_EQ(row.logged, row.id != 0x1814 && row.id != 0x1815);
    EXPECT_TRUE(std::any_of(std::begin(kKnown), std::end(kKnown), [&](const Known& k) { return k.id == row.id; }));
  }
  // is_sorted only requires a non-decreasing order.
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
  EXPECT_EQ(FeatureRegistry::instance().ids(), rows);
}

// Index 9 is an arbitrary value that the created object must report back unchanged.
TEST(FeatureRegistry, EachKnownIdCreatesItsOwnClassAndNoOther) {
  auto device = std::make_shared<FakeDevice>();
  for (const Known& k : kKnown) {
    SCOPED_TRACE(k.id);
    EXPECT_TRUE(FeatureRegistry::instance().has_creator(k.id));
    std::shared_ptr<IFeature> feature = FeatureRegistry::instance().create_feature(k.id, 9, device);
    ASSERT_NE(feature, nullptr);
    EXPECT_EQ(feature->feature_id(), k.id);
    EXPECT_EQ(feature->feature_index(), 9);
    // Pointer equality: the feature must hand back the same device object it was made with.
    EXPECT_EQ(feature->device(), device);
    // The inner loop would fail if a class also derived from another id's interface, since that
    // other cast would succeed too.
    for (const Known& other : kKnown) EXPECT_EQ(other.casts(feature), other.id == k.id) << other.id;
  }
}

// 0x4242 has no creator, yet create_feature still returns an object that carries the id and the
// index it was given.
TEST(FeatureRegistry, UnknownIdGivesAPlainFeatureThatCastsToNoFeatureInterface) {
  auto device = std::make_shared<FakeDevice>();
  EXPECT_FALSE(FeatureRegistry::instance().has_creator(0x4242));
  std::shared_ptr<IFeature> feature = FeatureRegistry::instance().create_feature(0x4242, 17, device);
  ASSERT_NE(feature, nullptr);
  EXPECT_EQ(feature->feature_id(), 0x4242);
  EXPECT_EQ(feature->feature_index(), 17);
  for (const Known& k : kKnown) EXPECT_FALSE(k.casts(feature)) << k.id;
  // The plain feature casts to none of the known interfaces, but it can still deliver feature
  // reports.
  EXPECT_TRUE(std::dynamic_pointer_cast<Producer<IFeature::FeatureReport>>(feature));
}

// Resetting the test's only strong reference must destroy the device. That proves the feature
// holds no strong reference, and device() then returns null instead of a dangling pointer.
TEST(FeatureRegistry, FeaturesDoNotKeepTheirDeviceAlive) {
  auto device = std::make_shared<FakeDevice>();
  std::weak_ptr<FakeDevice> weak = device;
  std::shared_ptr<IFeature> feature = FeatureRegistry::instance().create_feature(0x00D0, 4, device);
  device.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(feature->device(), nullptr);
}

// Three calls share one flag, and both the "included" line and the inclusion function's name
// appear once in the log. So once the flag is set, later calls write nothing.
TEST(FeatureInclusion, TheIncludedLineIsWrittenOnlyForTheFirstObject) {
  LogCapture log;
  // The flag starts false, so the first call is the one that writes.
  std::atomic<bool> logged{false};
  for (int i = 0; i < 3; ++i) {
    log_feature_included(logged, "Feature00d0DFU", "dovod::IFeatureForceInclusion00d0::IFeatureForceInclusion00d0",
                         "00d0");
  }
  EXPECT_EQ(log.count("Dovod: Feature00d0 included"), 1);
  EXPECT_EQ(log.count("IFeatureForceInclusion00d0"), 1);
}

// Objects of both force-inclusion classes made inside a test add no line containing "included" to
// the captured log.
TEST(FeatureInclusion, ObjectsMadeAfterStartUpWriteNothingMore) {
  LogCapture log;
  IFeatureForceInclusion00d0 again;
  IFeatureForceInclusion0000 root_again;
  EXPECT_EQ(log.count("included"), 0);
}

}  // namespace
}  // namespace dovod::testing
