// The host settings with a caching form (SetX beside SetXNow), one row per feature: cached while
// the device is not connected, written again in order when it comes back, kept whole when that
// fails.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

#include "CatalogueSupport.h"
#include "LogCapture.h"
#include "dovod/IFeature1B03SpecialKeys.h"
#include "dovod/IFeature1B04SpecialKeys.h"
#include "dovod/IFeature2005ButtonSwapCancel.h"
#include "dovod/IFeature2121HiResWheel.h"
#include "dovod/IFeature2130RatchetWheel.h"
#include "dovod/IFeature2205PointerMotionScaling.h"
#include "dovod/IFeature40A2FnInversion.h"
#include "dovod/IFeature4521DisableKeys.h"
#include "dovod/IFeature4600Crown.h"
#include "dovod/IFeature6100TouchPadRawXY.h"

namespace dovod::testing {
namespace {

// One row per feature with a caching setter; the value v passed to set or set_now picks params[v],
// so params[0] is the expected payload for value 0 and params[1] for value 1.
struct Setting {
  const char* name;
  int id;
  // Log text expected once for each call that caches a value instead of writing it.
  const char* caching_line;
  // Function number that catalogue_request combines with params to build the exact request bytes a
  // write must produce.
  int function;
  // SetX and SetXNow with the first or the second of two values, and the parameters of each.
  std::function<bool(IFeature&, int)> set;
  std::function<bool(IFeature&, int)> set_now;
  Bytes params[2];
};

// Rows are instantiated below as separate parameterised suites, and PrintTo labels each one by its
// name.
const Setting kSettings[] = {
    {"1B03 SetCtrlIdReporting", 0x1B03, "Feature 0x1B03 caching pending change", 5,
     [](IFeature& f, int v) { return as<IFeature1B03SpecialKeys>(f).SetCtrlIdReporting({0x00C3, v == 1}); },
     [](IFeature& f, int v) { return as<IFeature1B03SpecialKeys>(f).SetCtrlIdReportingNow({0x00C3, v == 1}); },
     {{0x00, 0xC3, 0x00}, {0x00, 0xC3, 0x01}}},
    {"1B04 SetCtrlIdReporting", 0x1B04, "Feature 0x1B04 caching pending change", 3,
     [](IFeature& f, int v) {
       // The remap target is nonzero only when enabling: v == 1 gives 0x0053, which ends params[1]
       // as 0x00, 0x53, while v == 0 leaves the last two bytes zero.
       const auto remap = static_cast<std::uint16_t>(v == 1 ? 0x0053 : 0);
       return as<IFeature1B04SpecialKeys>(f).SetCtrlIdReporting({0x0052, v == 1, false, remap});
     },
     [](IFeature& f, int v) {
       const auto remap = static_cast<std::uint16_t>(v == 1 ? 0x0053 : 0);
       return as<IFeature1B04SpecialKeys>(f).SetCtrlIdReportingNow({0x0052, v == 1, false, remap});
     },
     {{0x00, 0x52, 0x00, 0x00, 0x00}, {0x00, 0x52, 0x01, 0x00, 0x53}}},
    {"2005 SetSwapMode", 0x2005, "Feature 0x2005 caching pending change", 1,
     [](IFeature& f, int v) { return as<IFeature2005ButtonSwapCancel>(f).SetSwapMode(v == 1); },
     [](IFeature& f, int v) { return as<IFeature2005ButtonSwapCancel>(f).SetSwapModeNow(v == 1); },
     {{0x00}, {0x01}}},
    {"40A2 SetGlobalFnInversion", 0x40A2, "Feature 0x40A2 caching pending change", 1,
     [](IFeature& f, int v) { return as<IFeature40A2FnInversion>(f).SetGlobalFnInversion(v == 1); },
     [](IFeature& f, int v) { return as<IFeature40A2FnInversion>(f).SetGlobalFnInversionNow(v == 1); },
     {{0x00}, {0x01}}},
    {"4521 SetDisabledKeys", 0x4521, "Feature 0x4521 caching pending change", 2,
     [](IFeature& f, int v) { return as<IFeature4521DisableKeys>(f).SetDisabledKeys(v == 1 ? 0x03 : 0x10); },
     [](IFeature& f, int v) { return as<IFeature4521DisableKeys>(f).SetDisabledKeysNow(v == 1 ? 0x03 : 0x10); },
     {{0x10}, {0x03}}},
};

// Lets gtest print a parameter by its readable name instead of dumping the struct's bytes.
void PrintTo(const Setting& setting, std::ostream* os) { *os << setting.name; }

class CatalogueSettings : public ::testing::TestWithParam<Setting> {
 protected:
  void SetUp() override {
    // Clears the error left by earlier tests, so the tests that read last_error see only their own
    // calls.
    clear_last_error();
    feature = make_catalogue_feature(GetParam().id, device);
  }

  // Requests in the order the fake device received them, dropping whatever else SentCommand
  // records.
  std::vector<Bytes> requests() {
    std::vector<Bytes> out;
    for (const SentCommand& s : device->sent()) out.push_back(s.request);
    return out;
  }
  // Expected request for one of the row's two values, for comparison with requests().
  Bytes request(int value) { return catalogue_request(GetParam().function, GetParam().params[value]); }

  // Each test instance builds its own fake device, so queued answers, failures and counters never
  // carry over between tests.
  std::shared_ptr<FakeDevice> device = std::make_shared<FakeDevice>();
  std::shared_ptr<Feature> feature;
};

// Two empty answers are queued for the two writes; set_configured_calls staying at 1 shows that
// the second immediate call does not configure the device again.
TEST_P(CatalogueSettings, ImmediateFormConfiguresTheDeviceOnceAndWrites) {
  const Setting& s = GetParam();
  device->answer(long_payload({}));
  device->answer(long_payload({}));
  EXPECT_TRUE(s.set_now(*feature, 1));
  EXPECT_TRUE(s.set_now(*feature, 0));
  EXPECT_EQ(device->set_configured_calls, 1);
  EXPECT_EQ(requests(), (std::vector<Bytes>{request(1), request(0)}));
  EXPECT_FALSE(feature->pending());
}

// When configuration is refused, the setter returns false before anything is sent, and the refusal
// is logged once.
TEST_P(CatalogueSettings, ImmediateFormStopsWhenTheDeviceRefusesTheConfiguration) {
  LogCapture log;
  device->set_configured_result = false;
  EXPECT_FALSE(GetParam().set_now(*feature, 1));
  EXPECT_TRUE(device->sent().empty());
  EXPECT_EQ(log.count("set_configured failed"), 1);
}

// Each loop pass makes the next send fail with NotConnected and seeds a NoResponse error; set must
// still return true and leave the error cleared, because the value is cached.
TEST_P(CatalogueSettings, CachedWhileDisconnectedAndReplayedInOrderOnReconnect) {
  const Setting& s = GetParam();
  LogCapture log;
  for (int v : {1, 0, 1}) {
    device->fail(ErrorCode::NotConnected);
    set_last_error(ErrorCode::NoResponse);
    EXPECT_TRUE(s.set(*feature, v));
    EXPECT_EQ(last_error().code, ErrorCode::None);
    EXPECT_EQ(last_error().message, nullptr);
  }
  // Three values are cached, yet the feature registers with the device only once.
  EXPECT_EQ(log.count(s.caching_line), 3);
  EXPECT_TRUE(feature->pending());
  ASSERT_EQ(device->pending_features.size(), 1u);
  EXPECT_EQ(device->pending_features[0], feature);

  // The six requests are three failed first attempts followed by the three replays, so the last
  // three must be values 1, 0, 1 in the order they were set.
  for (int i = 0; i < 3; ++i) device->answer(long_payload({}));
  EXPECT_TRUE(feature->process_pending_changes(true));
  const std::vector<Bytes> sent = requests();
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(std::vector<Bytes>(sent.begin() + 3, sent.end()), (std::vector<Bytes>{request(1), request(0), request(1)}));

  // Replayed values are forgotten.
  EXPECT_TRUE(feature->process_pending_changes(true));
  // A second replay sends nothing, so the values replayed successfully are no longer pending.
  EXPECT_EQ(device->sent().size(), 6u);
}

// Two values are cached after two failed sends; the replay then writes value 0 successfully, but
// value 1 fails with NoResponse.
TEST_P(CatalogueSettings, AFailedReplayKeepsEveryValue) {
  const Setting& s = GetParam();
  for (int v : {0, 1}) {
    device->fail(ErrorCode::NotConnected);
    ASSERT_TRUE(s.set(*feature, v));
  }
  device->answer(long_payload({}));
  device->fail(ErrorCode::NoResponse);
  EXPECT_FALSE(feature->process_pending_changes(true));
  // The retry resends both values, including the one that already succeeded: sends 5 and 6 are
  // values 0 then 1.
  device->answer(long_payload({}));
  device->answer(long_payload({}));
  EXPECT_TRUE(feature->process_pending_changes(true));
  const std::vector<Bytes> sent = requests();
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(std::vector<Bytes>(sent.begin() + 4, sent.end()), (std::vector<Bytes>{request(0), request(1)}));
}

// Only NotConnected is cached: a NoResponse failure is returned to the caller, nothing is kept,
// and a later replay sends nothing beyond the single failed attempt.
TEST_P(CatalogueSettings, OtherFailuresAreNotCached) {
  device->fail(ErrorCode::NoResponse);
  EXPECT_FALSE(GetParam().set(*feature, 1));
  EXPECT_EQ(last_error().code, ErrorCode::NoResponse);
  EXPECT_FALSE(feature->pending());
  EXPECT_TRUE(feature->process_pending_changes(true));
  EXPECT_EQ(device->sent().size(), 1u);
}

TEST_P(CatalogueSettings, CachingIsRefusedWhileTheDeviceReplaysThisFeature) {
  LogCapture log;
  // While this feature is marking itself as replaying, a NotConnected failure cannot be cached, so
  // the setter fails with ProcessingPending and logs the refused set_pending.
  feature->set_processing_pending(true);
  device->fail(ErrorCode::NotConnected);
  EXPECT_FALSE(GetParam().set(*feature, 1));
  EXPECT_EQ(last_error().code, ErrorCode::ProcessingPending);
  EXPECT_EQ(log.count("set_pending failed"), 1);
}

// Setters with only the immediate form: they configure the device first, but cache nothing.
struct ImmediateSetting {
  const char* name;
  int id;
  std::function<bool(IFeature&)> set;
};

// Setters with fixed arguments, each checked only for the order of configuration and the lack of
// caching.
const ImmediateSetting kImmediateSettings[] = {
    {"2205 SetPointerScalingValue", 0x2205,
     [](IFeature& f) { return as<IFeature2205PointerMotionScaling>(f).SetPointerScalingValue(5); }},
    {"2121 SetWheelMode", 0x2121, [](IFeature& f) { return as<IFeature2121HiResWheel>(f).SetWheelMode(0); }},
    {"2130 SetWheelMode", 0x2130, [](IFeature& f) { return as<IFeature2130RatchetWheel>(f).SetWheelMode(1); }},
    {"4600 SetMode", 0x4600, [](IFeature& f) { return as<IFeature4600Crown>(f).SetMode({0, true}); }},
    {"6100 SetRawReportStateNow", 0x6100,
     [](IFeature& f) { return as<IFeature6100TouchPadRawXY>(f).SetRawReportStateNow(1); }},
};

// Each setter gets a fresh device; a refused configuration must stop it before any send.
TEST(CatalogueImmediateSettings, ConfigureTheDeviceFirstAndNeverCache) {
  for (const ImmediateSetting& s : kImmediateSettings) {
    SCOPED_TRACE(s.name);
    auto device = std::make_shared<FakeDevice>();
    std::shared_ptr<Feature> feature = make_catalogue_feature(s.id, device);
    device->set_configured_result = false;
    EXPECT_FALSE(s.set(*feature));
    EXPECT_TRUE(device->sent().empty());

    // A NotConnected failure is returned as it is and leaves nothing pending, unlike the caching
    // setters; configuration has still been requested only once after both calls.
    device->fail(ErrorCode::NotConnected);
    EXPECT_FALSE(s.set(*feature));
    EXPECT_EQ(last_error().code, ErrorCode::NotConnected);
    EXPECT_EQ(device->set_configured_calls, 1);
    EXPECT_FALSE(feature->pending());
  }
}

// Even with nothing pending, replaying 0x1B04 logs its own line, which shows the device_configured
// flag as 0.
TEST(CatalogueSettingsLog, SpecialKeysWithRemappingLogsItsReplay) {
  LogCapture log;
  auto device = std::make_shared<FakeDevice>();
  std::shared_ptr<Feature> feature = make_catalogue_feature(0x1B04, device);
  EXPECT_TRUE(feature->process_pending_changes(false));
  EXPECT_EQ(log.count("Feature1B04SpecialKeys::process_pending_changes(device_configured = 0)"), 1);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, CatalogueSettings, ::testing::ValuesIn(kSettings),
                         [](const ::testing::TestParamInfo<Setting>& info) {
                           // Test names use the row index and the id in decimal, so the 0x1B04 row
                           // becomes "Feature1_6916".
                           return "Feature" + std::to_string(info.index) + "_" + std::to_string(info.param.id);
                         });

}  // namespace
}  // namespace dovod::testing
