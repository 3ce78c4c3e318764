// The catalogue's operations that take more than one command: names, descriptors and property
// values read and written in chunks, the firmware property objects, and the features that ask the
// root for their own version.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CatalogueSupport.h"
#include "dovod/IFeature0007DeviceFriendlyName.h"
#include "dovod/IFeature1815HostsInfos.h"
#include "dovod/IFeature1F1FFirmwareProperties.h"
#include "dovod/IFeature1F1FFirmwareProperty.h"
#include "dovod/IFeature6501Gestures.h"
#include "dovod/Subscriber.h"

namespace dovod::testing {
namespace {

// Tests catalogue operations that take several commands, run against a FakeDevice. Each test
// queues one reply per command with answer(), in the order the feature will send them. It then
// makes one high-level call and checks both the decoded result and the recorded requests. Chunked
// reads first ask for a length, then request offsets until that length is filled, and each chunk
// reply echoes its offset ahead of its bytes. Firmware properties are objects listed by the 0x1F1F
// feature, and they stop working once that feature is gone. A parameterised suite covers features
// that take their version from the root rather than from discovery.
Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// `head`, then `text`: a chunk's reply.
Bytes chunk_reply(Bytes head, const std::string& text) {
  // The echoed head goes first and the text follows, so the chunk's bytes begin right after the
  // head. long_payload then turns the result into a full reply.
  head.insert(head.end(), text.begin(), text.end());
  return long_payload(head);
}

// Keeps only the request bytes of each recorded command and drops the cache mode, so whole command
// sequences can be compared with one vector equality.
std::vector<Bytes> requests_of(FakeDevice& device) {
  std::vector<Bytes> out;
  for (const SentCommand& s : device.sent()) out.push_back(s.request);
  return out;
}

class CatalogueMultiStep : public ::testing::Test {
 protected:
  // Each test starts with no recorded error, so any last_error() check sees only what that test's
  // calls set.
  void SetUp() override { clear_last_error(); }
  // The fixture makes a new device for every test; tests that need a second feature replace it in
  // place.
  std::shared_ptr<FakeDevice> device = std::make_shared<FakeDevice>();
};

TEST_F(CatalogueMultiStep, AFriendlyNameIsReadChunkByChunkUpToItsLength) {
  // Runs once for the current name (function 1) and once for the default name (function 2). Both
  // cases share the length reply and the chunk replies.
  for (bool default_name : {false, true}) {
    SCOPED_TRACE(default_name);
    // A new device per pass keeps sent() limited to this pass's three requests.
    device = std::make_shared<FakeDevice>();
    auto feature = make_catalogue_feature(0x0007, device);
    const int function = default_name ? 2 : 1;
    // The length reply puts 20 in both the first and the third byte, so the same read works
    // whichever length the helper picks. With 20 to read, the chunk at offset 0 gives 15 bytes and
    // the one at offset 15 gives the remaining 5, which ends the loop.
    device->answer(long_payload({20, 32, 20}));
    // Each chunk reply echoes its offset (0 here) and then carries the text; 15 characters fill a
    // one-byte-echo chunk.
    device->answer(chunk_reply({0}, "Keyboard of Ana"));
    device->answer(chunk_reply({15}, "-desk"));
    std::string name;
    ASSERT_TRUE(as<IFeature0007DeviceFriendlyName>(*feature).GetNameHelper(default_name, &name));
    EXPECT_EQ(name, "Keyboard of Ana-desk");
    // Expected: the length query (function 0, no parameters), then one chunk request at offset 0
    // and one at offset 15.
    EXPECT_EQ(requests_of(*device), (std::vector<Bytes>{catalogue_request(0, {}), catalogue_request(function, {0}),
                                                         catalogue_request(function, {15})}));
  }
}

TEST_F(CatalogueMultiStep, AnEmptyFriendlyNameNeedsNoChunkAndAFailedChunkLeavesTheName) {
  auto feature = make_catalogue_feature(0x0007, device);
  auto& names = as<IFeature0007DeviceFriendlyName>(*feature);
  // A current length of 0 ends the read at once: the name is set to empty and no chunk is
  // requested.
  device->answer(long_payload({0, 32, 7}));
  std::string name = "old";
  ASSERT_TRUE(names.GetFriendlyName(&name));
  EXPECT_EQ(name, "");
  EXPECT_EQ(device->sent().size(), 1u);

  name = "old";
  // This time the length is 20 but only the first chunk is queued, so the request at offset 15
  // gets no reply.
  device->answer(long_payload({20, 32, 7}));
  device->answer(chunk_reply({0}, "Keyboard of Ana"));
  EXPECT_FALSE(names.GetFriendlyName(&name));
  // The unanswered second chunk is reported as NoResponse. The name keeps its old value, so a
  // partly read name is never stored.
  EXPECT_EQ(last_error().code, ErrorCode::NoResponse);
  EXPECT_EQ(name, "old");
}

TEST_F(CatalogueMultiStep, AFriendlyNameIsWrittenInChunksOfFifteen) {
  auto feature = make_catalogue_feature(0x0007, device);
  auto& names = as<IFeature0007DeviceFriendlyName>(*feature);
  // One reply per written chunk. The queued bytes, 15 and then 20, are the running length after
  // each chunk, as the chunk row in the operations table also shows.
  device->answer(long_payload({15}));
  device->answer(long_payload({20}));
  ASSERT_TRUE(names.SetFriendlyName(std::string("Keyboard of Ana-desk")));
  // The expected request bodies are the chunk offset followed by that chunk's characters: offset 0
  // with 15 characters, then offset 15 with the last 5.
  Bytes first{0};
  const Bytes head = bytes_of("Keyboard of Ana");
  first.insert(first.end(), head.begin(), head.end());
  Bytes second{15};
  const Bytes tail = bytes_of("-desk");
  second.insert(second.end(), tail.begin(), tail.end());
  EXPECT_EQ(requests_of(*device), (std::vector<Bytes>{catalogue_request(3, first), catalogue_request(3, second)}));
}

TEST_F(CatalogueMultiStep, AnEmptyFriendlyNameIsOneEmptyChunkAndAnOverlongOneSendsNothing) {
  auto feature = make_catalogue_feature(0x0007, device);
  auto& names = as<IFeature0007DeviceFriendlyName>(*feature);
  // Even an empty name is sent as one chunk, holding only offset 0, so the device still hears the
  // new length.
  device->answer(long_payload({0}));
  ASSERT_TRUE(names.SetFriendlyName(std::string()));
  EXPECT_EQ(requests_of(*device), (std::vector<Bytes>{catalogue_request(3, {0})}));

  // A 256-character name fails before any request is made: last_error is
  // WriteExceedsCollectionSize and the count of sent commands stays at the one from the empty
  // write.
  EXPECT_FALSE(names.SetFriendlyName(std::string(256, 'x')));
  EXPECT_EQ(last_error().code, ErrorCode::WriteExceedsCollectionSize);
  EXPECT_EQ(device->sent().size(), 1u);
}

TEST_F(CatalogueMultiStep, AHostNameIsReadWithTheLengthItsInfoGives) {
  auto feature = make_catalogue_feature(0x1815, device);
  // The host-info reply gives host 1, paired 1, bus 2, 0 pages, a name length of 16 and a maximum
  // of 32. The name length 16 decides how much is read.
  device->answer(long_payload({1, 1, 2, 0, 16, 32}));
  // Host-name chunks echo two bytes (host and offset), so a chunk carries 14 characters. The first
  // chunk fills offsets 0 to 13.
  device->answer(chunk_reply({1, 0}, "office-compute"));
  // The second chunk holds 3 characters, but only 2 are still needed to reach 16, so the trailing
  // '2' is dropped and the name ends in "-".
  device->answer(chunk_reply({1, 14}, "r-2"));
  std::string name;
  ASSERT_TRUE(as<IFeature1815HostsInfos>(*feature).ReadHostFriendlyName(1, &name));
  EXPECT_EQ(name, "office-computer-");
  EXPECT_EQ(requests_of(*device), (std::vector<Bytes>{catalogue_request(1, {1}), catalogue_request(4, {1, 0}),
                                                       catalogue_request(4, {1, 14})}));
}

TEST_F(CatalogueMultiStep, TheGestureDescriptorIsReadWhole) {
  auto feature = make_catalogue_feature(0x6501, device);
  // The gesture-info reply sets the descriptor size to the big-endian word 0x0014, which is 20.
  device->answer(long_payload({8, 4, 0x00, 20}));
  // Descriptor chunks echo a two-byte offset, so each carries 14 bytes. 14 at offset 0 plus 6 at
  // offset 14 makes the 20 announced.
  device->answer(chunk_reply({0x00, 0x00}, "ABCDEFGHIJKLMN"));
  device->answer(chunk_reply({0x00, 14}, "OPQRST"));
  Bytes descriptor;
  ASSERT_TRUE(as<IFeature6501Gestures>(*feature).GetDescriptor(&descriptor));
  EXPECT_EQ(descriptor, bytes_of("ABCDEFGHIJKLMNOPQRST"));
  EXPECT_EQ(requests_of(*device), (std::vector<Bytes>{catalogue_request(0, {}), catalogue_request(9, {0, 0}),
                                                       catalogue_request(9, {0, 14})}));
}

// Counts the change notifications it receives, so a test can check which property object was told
// of a change.
class PropertyLog : public Subscriber<IFeature1F1FFirmwareProperty::Notification> {
 public:
  void onPropertyChanged() override { ++changes; }
  int changes = 0;
};

TEST_F(CatalogueMultiStep, FirmwarePropertiesAreListedAsObjectsThatReadAndWriteTheirWholeValue) {
  auto feature = make_catalogue_feature(0x1F1F, device);
  auto& properties = as<IFeature1F1FFirmwareProperties>(*feature);
  // Count reply 2, then one info reply per property: id, flags, and a big-endian 16-bit size
  // (property 0x10 gets size 14, 0x11 gets size 1).
  device->answer(long_payload({2}));
  device->answer(long_payload({0x10, 0x03, 0x00, 14}));
  device->answer(long_payload({0x11, 0x01, 0x00, 1}));
  std::vector<std::shared_ptr<IFeature1F1FFirmwareProperty>> listed;
  ASSERT_TRUE(properties.GetProperties(&listed));
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]->property_id(), 0x10);
  EXPECT_EQ(listed[0]->flags(), 0x03);
  EXPECT_EQ(listed[0]->size(), 14);
  // Looking up a property by id returns the same object that the listing produced, and an id that
  // was not listed gives nullptr.
  EXPECT_EQ(properties.GetProperty(0x11), listed[1]);
  EXPECT_EQ(properties.GetProperty(0x12), nullptr);

  // A new device and a new feature, so request indices start at 0 again: sent[0] is the count and
  // sent[1] is the info for the single property.
  device = std::make_shared<FakeDevice>();
  feature = make_catalogue_feature(0x1F1F, device);
  auto& fresh = as<IFeature1F1FFirmwareProperties>(*feature);
  device->answer(long_payload({1}));
  device->answer(long_payload({0x10, 0x03, 0x00, 14}));
  ASSERT_TRUE(fresh.GetProperties(&listed));
  // The first read reply echoes id 0x10 and the two-byte offset 0, then gives a count of 12 and 12
  // value bytes.
  device->answer(long_payload({0x10, 0x00, 0x00, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  // The second read is at offset 12 and returns 2 bytes. 12 plus 2 reaches the size of 14, so Read
  // stops there and joins both parts.
  device->answer(long_payload({0x10, 0x00, 12, 2, 13, 14}));
  Bytes value;
  ASSERT_TRUE(listed[0]->Read(&value));
  EXPECT_EQ(value, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));

  // Two empty replies, one for each write chunk the 13-byte value needs.
  device->answer(long_payload({}));
  device->answer(long_payload({}));
  // 13 bytes are written as 12 at offset 0 and then 1 at offset 12. Each write request carries id,
  // two-byte offset, count and data.
  ASSERT_TRUE(listed[0]->Write({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
  const auto sent = requests_of(*device);
  // Six requests in all: count, info, two reads and two writes.
  ASSERT_EQ(sent.size(), 6u);
  // The read requests carry the property id and a big-endian offset, with no length.
  EXPECT_EQ(sent[2], catalogue_request(2, {0x10, 0x00, 0x00}));
  EXPECT_EQ(sent[3], catalogue_request(2, {0x10, 0x00, 12}));
  EXPECT_EQ(sent[4], catalogue_request(3, {0x10, 0x00, 0x00, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(sent[5], catalogue_request(3, {0x10, 0x00, 12, 1, 13}));
}

TEST_F(CatalogueMultiStep, APropertyHearsOfItsOwnChangesAndOutlivesItsFeatureOnlyAsAShell) {
  auto feature = make_catalogue_feature(0x1F1F, device);
  device->answer(long_payload({2}));
  // Both properties are announced with flags 0x07 and size 4.
  device->answer(long_payload({0x10, 0x07, 0x00, 4}));
  device->answer(long_payload({0x11, 0x07, 0x00, 4}));
  std::vector<std::shared_ptr<IFeature1F1FFirmwareProperty>> listed;
  ASSERT_TRUE(as<IFeature1F1FFirmwareProperties>(*feature).GetProperties(&listed));
  PropertyLog first, second;
  ASSERT_TRUE(first.subscribe(listed[0], Direct));
  ASSERT_TRUE(second.subscribe(listed[1], Direct));
  // A report whose first byte is 0x11 reaches only the property with that id. It is sent twice, so
  // the second log counts 2.
  feature->routeFeatureReport(0, {0x11, 0, 0});
  feature->routeFeatureReport(0, {0x11, 0, 0});
  // A report for id 0x42 matches no listed property and reaches no subscriber.
  feature->routeFeatureReport(0, {0x42, 0, 0});
  EXPECT_EQ(first.changes, 0);
  EXPECT_EQ(second.changes, 2);

  // The feature is released while the test still holds the property objects.
  feature.reset();
  Bytes value{9};
  // A property whose feature is gone fails Read with DeviceRemoved and leaves the output
  // untouched, which is why value still holds {9}.
  EXPECT_FALSE(listed[0]->Read(&value));
  EXPECT_EQ(last_error().code, ErrorCode::DeviceRemoved);
  EXPECT_EQ(value, Bytes{9});
  // Write fails the same way, with DeviceRemoved.
  EXPECT_FALSE(listed[0]->Write({1}));
  EXPECT_EQ(last_error().code, ErrorCode::DeviceRemoved);
}

// 0x1F20, 0x8070 and 0x8310 ignore the version from discovery and ask the root for their own.
class OwnVersionQuery : public ::testing::TestWithParam<int> {
 protected:
  // The version query goes through the device's root, so the root must be attached before the
  // feature under test is made.
  void SetUp() override {
    clear_last_error();
    device->root = FeatureRegistry::instance().create_feature(0x0000, 0, device);
    feature = make_catalogue_feature(GetParam(), device);
    // The table entry gives version 9, and the tests expect 3 or 2 rather than 9, which shows the
    // table value is not used.
    feature->set_table_entry(false, false, false, 9);
  }
  Bytes root_request() const {
    // A fixed four-byte head followed by the feature id in big-endian order; for 0x8070 the last
    // two bytes are 0x80 and 0x70.
    return {0x10, 0xFF, 0x00, 0x01, static_cast<Byte>(GetParam() >> 8), static_cast<Byte>(GetParam())};
  }

  std::shared_ptr<FakeDevice> device = std::make_shared<FakeDevice>();
  std::shared_ptr<Feature> feature;
};

TEST_P(OwnVersionQuery, AsksTheRootOnceAndKeepsTheAnswer) {
  // The version is the third byte of the root's reply.
  device->answer(long_payload({kCatalogueIndex, 0x00, 3}));
  EXPECT_EQ(feature->feature_version(), 3);
  // The second call sends nothing new: the answer from the first query is kept.
  EXPECT_EQ(feature->feature_version(), 3);
  const auto sent = device->sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].request, root_request());
  // The root query is sent with cache mode 0.
  EXPECT_EQ(sent[0].cache_mode, 0);
}

TEST_P(OwnVersionQuery, AFailedQueryAnswers255AndIsAskedAgain) {
  // A failed query gives version 255 and is not kept, so the next call asks the root again.
  device->fail(ErrorCode::NoResponse);
  EXPECT_EQ(feature->feature_version(), 255);
  device->answer(long_payload({kCatalogueIndex, 0x00, 2}));
  EXPECT_EQ(feature->feature_version(), 2);
  // Two root queries in total: the failed one and the one answered with 2.
  EXPECT_EQ(device->sent().size(), 2u);
}

TEST_P(OwnVersionQuery, WithoutItsRootOrItsDeviceTheVersionIsUnknown) {
  // With the root gone, and then the device gone too, the version falls back to 255 instead of
  // failing.
  device->root.reset();
  EXPECT_EQ(feature->feature_version(), 255);
  device.reset();
  EXPECT_EQ(feature->feature_version(), 255);
}

INSTANTIATE_TEST_SUITE_P(Features, OwnVersionQuery, ::testing::Values(0x1F20, 0x8070, 0x8310),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // "x" plus four hex digits plus the terminator needs 6 bytes, which
                           // fits in 8 and gives test names such as x1F20.
                           char name[8];
                           std::snprintf(name, sizeof name, "x%04X", static_cast<unsigned>(info.param));
                           return std::string(name);
                         });

}  // namespace
}  // namespace dovod::testing
