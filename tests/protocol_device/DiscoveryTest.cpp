/*
 * Tests how a Device finds the features of a fake keyboard whose firmware answers on its own
 * thread, and what it keeps or forgets. A "not protocol 2.0" answer is remembered until an
 * explicit retry. Features can be found one id at a time or all at once. A firmware version change
 * noticed around a failed command fails that command, drops every feature but the root, clears
 * fwinfo and raises one firmware-changed event. Hooks return an empty reply list to lose a
 * request, or nullopt to let the firmware answer.
 */
#include "DeviceFixture.h"
#include "dovod/IFeature0003FirmwareInfo.h"
#include "dovod/IFeature0020ConfigChange.h"

namespace dovod::testing {
namespace {

using DiscoveryTest = DeviceTest;

TEST_F(DiscoveryTest, DeviceThatIsNotVexa20IsRememberedUntilARetry) {
  auto keyboard = std::make_shared<KeyboardFirmware>();
  auto hw = carrying(keyboard);
  // Set after carrying() but before make(), so the very first root query already gets the protocol
  // error; the answer lambda shares this firmware object by pointer.
  keyboard->protocol_error = 1;
  auto device = make(hw);
  EXPECT_FALSE(device->feature_by_id(0x0020));
  EXPECT_EQ(last_error().code, ErrorCode::NotVxp20);
  // Only one request reached the hardware, so the failed root lookup was the only traffic.
  const std::size_t writes = hw->written().size();
  EXPECT_EQ(writes, 1u);

  EXPECT_FALSE(device->feature_by_id(0x0003));
  EXPECT_EQ(last_error().code, ErrorCode::NotVxp20);
  EXPECT_EQ(hw->written().size(), writes) << "the second answer comes without traffic";

  keyboard->protocol_error = -1;
  // The remembered failure is cleared only by this explicit retry; the lookup that follows reaches
  // the firmware, which now answers normally.
  EXPECT_TRUE(device->retry_load_feature_root());
  EXPECT_TRUE(device->feature_by_id(0x0020));
}

TEST_F(DiscoveryTest, FeaturesAreFoundByIdOrEnumeratedOnce) {
  auto hw = carrying(std::make_shared<KeyboardFirmware>(std::vector<int>{0x0000, 0x0001, 0x0003, 0x0020, 0x00D0}));
  auto device = make(hw);
  auto feature = device->feature_by_id(0x0020);
  ASSERT_TRUE(feature);
  EXPECT_EQ(feature->feature_id(), 0x0020);
  // The index follows the firmware's list order: 0x0000 is 0, 0x0001 is 1 and 0x0003 is 2, so
  // 0x0020 lands at 3.
  EXPECT_EQ(feature->feature_index(), 3);
  EXPECT_TRUE(std::dynamic_pointer_cast<IFeature0020ConfigChange>(feature));
  EXPECT_EQ(device->feature_by_id(0x0020), feature) << "a found feature is kept";

  EXPECT_FALSE(device->feature_by_id(0x1234));
  EXPECT_EQ(last_error().code, ErrorCode::NotPresent);

  ASSERT_TRUE(device->load_features());
  std::vector<int> ids;
  for (const auto& f : device->features()) ids.push_back(f->feature_id());
  EXPECT_EQ(ids, (std::vector<int>{0x0000, 0x0001, 0x0003, 0x0020, 0x00D0}));
  EXPECT_EQ(device->feature_by_id(0x0020), feature);

  // After load_features() the device knows every feature, so an unknown id is refused as
  // NotPresent without writing a lookup.
  const std::size_t writes = hw->written().size();
  EXPECT_FALSE(device->feature_by_id(0x1234));
  EXPECT_EQ(last_error().code, ErrorCode::NotPresent);
  EXPECT_EQ(hw->written().size(), writes) << "all features known: no lookup";
}

TEST_F(DiscoveryTest, FirmwareChangeFoundBeforeACommandFailsItOnceAndForgetsFeatures) {
  auto keyboard = std::make_shared<KeyboardFirmware>();
  auto hw = carrying(keyboard);
  auto device = make(hw);
  ConnectLog log;
  ASSERT_TRUE(log.subscribe(device, RunLoop));
  ASSERT_TRUE(device->feature_by_id(0x0020));
  const std::string before = device->fwinfo();
  EXPECT_NE(before.find("QRX"), std::string::npos);

  // Atomic because the hook runs on the fake hardware's answering thread; only the first request
  // to index 4 is lost, and the version bump makes the device see other firmware.
  std::atomic<int> commands{0};
  keyboard->set_hook([&](const Bytes& r) -> std::optional<std::vector<Bytes>> {
    if (r[2] == 4 && commands++ == 0) {
      keyboard->fw_version = 0x0600;  // the device restarted into new firmware and lost the request
      return std::vector<Bytes>{};
    }
    return std::nullopt;
  });
  Bytes reply;
  EXPECT_FALSE(device->sendSynchronousCommand(request(4, 1), reply, 0, {}));
  EXPECT_EQ(last_error().code, ErrorCode::FwVersionChanged);
  EXPECT_TRUE(device->fwinfo().empty());
  EXPECT_EQ(device->features().size(), 1u) << "only the root stays";
  // The firmware-changed event goes through the RunLoop subscription, so it arrives only once the
  // host pumps.
  EXPECT_TRUE(host.pump_until([&] { return log.firmware_changes == 1; }));

  ASSERT_TRUE(device->feature_by_id(0x0020));
  EXPECT_NE(device->fwinfo(), before);
  // The hook now lets index-4 requests through, so the command succeeds and no second change is
  // reported.
  EXPECT_TRUE(device->sendSynchronousCommand(request(4, 1), reply, 0, {}));
  host.pump();
  EXPECT_EQ(log.firmware_changes, 1);
}

// A fault right after the root answered leaves the device without its firmware identity while the
// reply cache fills: a later firmware change must still be found, not hidden behind cached replies.
TEST_F(DiscoveryTest, FirmwareIdentityLostInTheFirstDiscoveryStillGuardsTheCache) {
  auto keyboard = std::make_shared<KeyboardFirmware>();
  auto hw = carrying(keyboard);
  auto device = make(hw);
  ConnectLog log;
  ASSERT_TRUE(log.subscribe(device, RunLoop));
  std::atomic<bool> lose_identity{true};
  std::atomic<bool> lose_next{false};
  keyboard->set_hook([&](const Bytes& r) -> std::optional<std::vector<Bytes>> {
    // Matches a root request, function 0, asking for feature id 0x0003, which is the firmware
    // identity lookup that the first discovery must lose.
    const bool identity_lookup = r[2] == 0 && (r[3] >> 4) == 0 && r[4] == 0x00 && r[5] == 0x03;
    // lose_next loses exactly one request, because exchange resets it as it reads.
    if ((identity_lookup && lose_identity) || lose_next.exchange(false)) return std::vector<Bytes>{};
    return std::nullopt;
  });
  EXPECT_FALSE(device->feature_by_id(0x0020));
  lose_identity = false;
  ASSERT_TRUE(device->feature_by_id(0x0020));
  auto info = std::dynamic_pointer_cast<IFeature0003FirmwareInfo>(device->feature_by_id(0x0003));
  ASSERT_TRUE(info);
  std::string before;
  ASSERT_TRUE(info->GetFwFormattedVersion(&before));

  keyboard->fw_version = 0x0600;  // restarted into other firmware and lost the request
  lose_next = true;
  Bytes reply;
  EXPECT_FALSE(device->sendSynchronousCommand(request(3, 1), reply, 0, {}));
  EXPECT_EQ(last_error().code, ErrorCode::FwVersionChanged);
  EXPECT_TRUE(host.pump_until([&] { return log.firmware_changes == 1; }));
  info = std::dynamic_pointer_cast<IFeature0003FirmwareInfo>(device->feature_by_id(0x0003));
  ASSERT_TRUE(info);
  std::string after;
  ASSERT_TRUE(info->GetFwFormattedVersion(&after));
  EXPECT_NE(after, before);
}

}  // namespace
}  // namespace dovod::testing
