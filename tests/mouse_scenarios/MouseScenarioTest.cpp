// Whole scenarios against the simulated mouse, over the real command engine: what the library reads
// is what the mouse holds, settings made while it is away reach it in order when it comes back,
// another program's change arrives as an event, and profile memory keeps what was written.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "MouseFixture.h"
#include "dovod/IFeature1000BatteryUnifiedLevelStatus.h"
#include "dovod/IFeature1B04SpecialKeys.h"
#include "dovod/IFeature2121HiResWheel.h"
#include "dovod/IFeature2201AdjustableDPI.h"
#include "dovod/IFeature8060ReportRate.h"
#include "dovod/IFeature8100OnboardProfiles.h"
#include "dovod/LastError.h"

namespace dovod::testing {
namespace {

using Reporting = IFeature1B04SpecialKeys::Reporting;
using ProfileId = IFeature8100OnboardProfiles::ProfileId;

// The requests to `feature_id`'s `function` that the mouse carried out for software id `swid`, as
// their first `length` parameter bytes.
std::vector<Bytes> carried_out(const sim::MouseState& state, int feature_id, int function, int swid,
                               std::size_t length) {
  std::vector<Bytes> seen;
  for (const sim::HandledRequest& r : state.journal) {
    if (r.feature_id != feature_id || r.function != function || r.software_id != swid) continue;
    seen.emplace_back(r.parameters.begin(), r.parameters.begin() + static_cast<std::ptrdiff_t>(length));
  }
  return seen;
}

Bytes reporting_bytes(std::uint16_t control, Byte flags, std::uint16_t remap) {
  return {static_cast<Byte>(control >> 8), static_cast<Byte>(control), flags, static_cast<Byte>(remap >> 8),
          static_cast<Byte>(remap)};
}

TEST_F(MouseScenario, ResolutionsReportRateAndBatteryAreTheMousesOwn) {
  auto dpi = feature<IFeature2201AdjustableDPI>(sim::kAdjustableDpi);
  auto rate = feature<IFeature8060ReportRate>(sim::kReportRate);
  auto battery = feature<IFeature1000BatteryUnifiedLevelStatus>(sim::kBattery);
  ASSERT_TRUE(dpi && rate && battery);

  std::vector<std::uint16_t> dpis;
  ASSERT_TRUE(dpi->GetSensorDPIList(0, &dpis));
  EXPECT_EQ(dpis, std::vector<std::uint16_t>(sim::kMouseDpis.begin(), sim::kMouseDpis.end()));
  std::uint16_t now = 0, fallback = 0;
  ASSERT_TRUE(dpi->GetSensorDPI(0, &now));
  ASSERT_TRUE(dpi->GetDefaultDPI(0, &fallback));
  EXPECT_EQ(now, mouse().state().dpi);
  EXPECT_EQ(fallback, sim::kMouseDefaultDpi);

  ASSERT_TRUE(dpi->SetSensorDPI(0, 3200));
  EXPECT_EQ(mouse().state().dpi, 3200);
  ASSERT_TRUE(dpi->GetSensorDPI(0, &now));
  EXPECT_EQ(now, 3200);
  // A resolution outside the list is the mouse's to refuse, and it keeps what it had.
  clear_last_error();
  EXPECT_FALSE(dpi->SetSensorDPI(0, 1000));
  EXPECT_EQ(last_error().code, ErrorCode::Vxp20ErrorInvalidArgument);
  EXPECT_EQ(mouse().state().dpi, 3200);

  Byte offered = 0, interval = 0;
  ASSERT_TRUE(rate->GetReportRateList(&offered));
  EXPECT_EQ(offered, sim::kMouseReportIntervals);
  ASSERT_TRUE(rate->SetReportRate(4));
  ASSERT_TRUE(rate->GetReportRate(&interval));
  EXPECT_EQ(interval, 4);
  EXPECT_EQ(mouse().state().report_interval_ms, 4);
  EXPECT_FALSE(rate->SetReportRate(3)) << "3 ms is not offered";
  EXPECT_EQ(mouse().state().report_interval_ms, 4);

  std::int16_t level = 0, next = 0, status = -1;
  ASSERT_TRUE(battery->GetBatteryLevelStatus(&level, &next, &status));
  EXPECT_EQ(level, mouse().state().battery_level);
  EXPECT_EQ(next, mouse().state().battery_next_level);
}

TEST_F(MouseScenario, SettingsMadeWhileTheMouseIsAwayReachItInOrderWhenItReturns) {
  auto keys = feature<IFeature1B04SpecialKeys>(sim::kSpecialKeys);
  ASSERT_TRUE(keys);
  // Known before the mouse leaves, as after any look at its features: without the configuration
  // cookie's feature, a setting made while it is away leaves nothing to verify it by, and its
  // return counts as lost configuration instead of replaying.
  ASSERT_TRUE(device->feature_by_id(sim::kConfigChange));
  const int ours = device->swid();
  lose_link();

  const Reporting later[] = {{0x0053, true, false, 0}, {0x0053, false, false, 0x0056}, {0x0056, true, true, 0}};
  for (const Reporting& r : later) {
    set_last_error(ErrorCode::NoResponse);
    EXPECT_TRUE(keys->SetCtrlIdReporting(r)) << "counts as applied";
    EXPECT_EQ(last_error().code, ErrorCode::None);
  }
  EXPECT_TRUE(device->has_pending_changes());
  EXPECT_TRUE(carried_out(mouse().state(), sim::kSpecialKeys, 3, ours, 5).empty()) << "nothing reached the mouse";

  restore_link();
  EXPECT_EQ(carried_out(mouse().state(), sim::kSpecialKeys, 3, ours, 5),
            (std::vector<Bytes>{reporting_bytes(0x0053, 0x01, 0), reporting_bytes(0x0053, 0x00, 0x0056),
                                reporting_bytes(0x0056, 0x03, 0)}));
  const sim::MouseState state = mouse().state();
  EXPECT_EQ(state.reporting.at(0x0053), (sim::SpecialKeyReporting{false, false, 0x0056}));
  EXPECT_EQ(state.reporting.at(0x0056), (sim::SpecialKeyReporting{true, true, 0}));
  EXPECT_FALSE(device->has_pending_changes());

  // The list was emptied by the replay: a second return writes nothing again.
  lose_link();
  restore_link();
  EXPECT_EQ(carried_out(mouse().state(), sim::kSpecialKeys, 3, ours, 5).size(), 3u);
}

class WheelChanges : public Subscriber<IFeature2121HiResWheel::SettingChange> {
 public:
  void onSettingChange(unsigned swid, bool diverted, bool high_resolution, bool inverted, unsigned multiplier,
                       unsigned ratchets) override {
    seen.push_back({swid, diverted, high_resolution, inverted, multiplier, ratchets});
  }
  struct Change {
    unsigned swid;
    bool diverted, high_resolution, inverted;
    unsigned multiplier, ratchets;
    bool operator==(const Change&) const = default;
  };
  std::vector<Change> seen;
};

TEST_F(MouseScenario, AWheelModeSetByAnotherProgramArrivesAsASettingChange) {
  auto wheel = feature<IFeature2121HiResWheel>(sim::kHiResWheel);
  ASSERT_TRUE(wheel);
  WheelChanges changes;
  ASSERT_TRUE(changes.subscribe(std::dynamic_pointer_cast<IFeature>(wheel), RunLoop));

  // Our own change is no news to us.
  ASSERT_TRUE(wheel->SetWheelMode(IFeature2121HiResWheel::kHighResolution));
  host.pump();
  EXPECT_TRUE(changes.seen.empty());

  const unsigned other = other_swid();
  foreign_request(sim::kHiResWheel, 2, other, {IFeature2121HiResWheel::kDiverted | IFeature2121HiResWheel::kInverted});
  ASSERT_TRUE(host.pump_until([&] { return !changes.seen.empty(); }));
  EXPECT_EQ(changes.seen, (std::vector<WheelChanges::Change>{
                              {other, true, false, true, sim::kMouseWheelMultiplier, sim::kMouseRatchetsPerTurn}}));
  Byte mode = 0;
  ASSERT_TRUE(wheel->GetWheelMode(&mode));
  EXPECT_EQ(mode, IFeature2121HiResWheel::kDiverted | IFeature2121HiResWheel::kInverted);

  // Another program that only reads the mode changes nothing.
  foreign_request(sim::kHiResWheel, 1, other, {});
  ASSERT_TRUE(host.pump_until([&] {
    return carried_out(mouse().state(), sim::kHiResWheel, 1, static_cast<int>(other), 0).size() == 1;
  }));
  ASSERT_TRUE(wheel->GetWheelMode(&mode)) << "a round trip after the other program's reply";
  host.pump();
  EXPECT_EQ(changes.seen.size(), 1u);
  changes.unsubscribe(std::dynamic_pointer_cast<IFeature>(wheel));
}

class ProfileEvents : public Subscriber<IFeature8100OnboardProfiles::Report> {
 public:
  void onProfileActivated(ProfileId profile, int resolution) override { activated.push_back({profile, resolution}); }
  std::vector<std::pair<ProfileId, int>> activated;
};

TEST_F(MouseScenario, ProfileDataWrittenIsReadBackAndAnIncompleteWriteChangesNothing) {
  auto profiles = feature<IFeature8100OnboardProfiles>(sim::kOnboardProfiles);
  ASSERT_TRUE(profiles);
  IFeature8100OnboardProfiles::Info info;
  ASSERT_TRUE(profiles->GetOnboardProfilesInfo(&info));
  EXPECT_EQ(info.sector_size, sim::kMouseSectorSize);
  EXPECT_EQ(info.profile_count, sim::kMouseWritableProfiles);
  EXPECT_EQ(info.read_only_profile_count, sim::kMouseReadOnlyProfiles);

  // 40 bytes into sector 2 from offset 16: two whole chunks and a short one.
  Bytes data(40);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<Byte>(0x30 + i);
  std::uint16_t crc_before = 0, crc_after = 0;
  ASSERT_TRUE(profiles->GetCRC(0x0002, &crc_before));
  ASSERT_TRUE(profiles->BeginWrite(0x0002, 16, static_cast<std::uint16_t>(data.size())));
  for (std::size_t at = 0; at < data.size(); at += IFeature8100OnboardProfiles::kChunkSize) {
    const std::size_t end = std::min(data.size(), at + IFeature8100OnboardProfiles::kChunkSize);
    ASSERT_TRUE(profiles->WriteData(Bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
                                          data.begin() + static_cast<std::ptrdiff_t>(end))));
  }
  ASSERT_TRUE(profiles->EndWrite());

  Bytes read_back;
  for (std::uint16_t offset = 16; offset < 64; offset += 16) {
    Bytes chunk;
    ASSERT_TRUE(profiles->ReadData(0x0002, offset, &chunk));
    read_back.insert(read_back.end(), chunk.begin(), chunk.end());
  }
  Bytes expected = data;
  expected.resize(48, 0xFF);  // the rest of the sector is still erased
  EXPECT_EQ(read_back, expected);
  ASSERT_TRUE(profiles->GetCRC(0x0002, &crc_after));
  EXPECT_NE(crc_after, crc_before);

  // A write that ends short never lands, and the read-only profile takes no write at all.
  ASSERT_TRUE(profiles->BeginWrite(0x0002, 16, 32));
  ASSERT_TRUE(profiles->WriteData(Bytes(16, 0x00)));
  clear_last_error();
  EXPECT_FALSE(profiles->EndWrite());
  EXPECT_EQ(last_error().code, ErrorCode::Vxp20ErrorInvalidArgument);
  EXPECT_FALSE(profiles->BeginWrite(0x0101, 0, 16));
  const sim::MouseState state = mouse().state();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), state.sectors.at(0x0002).begin() + 16));
  std::uint16_t crc_now = 0;
  ASSERT_TRUE(profiles->GetCRC(0x0002, &crc_now));
  EXPECT_EQ(crc_now, crc_after);

  // The active profile goes both ways: set by the host, and announced when the mouse switches.
  ProfileEvents events;
  ASSERT_TRUE(events.subscribe(std::dynamic_pointer_cast<IFeature>(profiles), RunLoop));
  ASSERT_TRUE(profiles->SetActiveProfile({0, 2}));
  ProfileId active;
  ASSERT_TRUE(profiles->GetActiveProfile(&active));
  EXPECT_EQ(active, (ProfileId{0, 2}));
  EXPECT_FALSE(profiles->SetActiveProfile({0, 4})) << "sector 4 holds no profile";
  mouse().notify(sim::kOnboardProfiles, 0, {1, 1, 3});
  ASSERT_TRUE(host.pump_until([&] { return !events.activated.empty(); }));
  EXPECT_EQ(events.activated.front().first, (ProfileId{1, 1}));
  EXPECT_EQ(events.activated.front().second, 3);
  events.unsubscribe(std::dynamic_pointer_cast<IFeature>(profiles));
}

}  // namespace
}  // namespace dovod::testing
