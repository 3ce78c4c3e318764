// Every operation of the catalogue's features, one row each: the function and parameters it sends,
// what it decodes from a reply of its layout's length (docs/FEATURE_LAYOUTS.md), and a clean
// failure on a reply one byte shorter.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "CatalogueSupport.h"
#include "dovod/IFeature2005ButtonSwapCancel.h"

namespace dovod::testing {
namespace {

using Values = std::vector<long long>;

struct Operation {
  const char* name;
  int id;
  // Runs the operation; on success appends what it decoded to the values.
  std::function<bool(IFeature&, Values&)> call;
  int function;
  Bytes params;
  Bytes reply;  // exactly as long as the layout needs
  Values decoded;
};

const Operation kOperations[] = {
    {"2005 GetSwapMode", 0x2005,
     [](IFeature& f, Values& v) {
       bool swapped = false;
       if (!as<IFeature2005ButtonSwapCancel>(f).GetSwapMode(&swapped)) return false;
       v = {swapped};
       return true;
     },
     0, {}, {0x01}, {1}},
    {"2005 SetSwapModeNow", 0x2005,
     [](IFeature& f, Values&) { return as<IFeature2005ButtonSwapCancel>(f).SetSwapModeNow(true); }, 1, {0x01},
     {0x01}, {}},
};

TEST(CatalogueOperations, EachSendsItsFunctionAndParametersAndDecodesItsLayout) {
  for (const Operation& op : kOperations) {
    SCOPED_TRACE(op.name);
    auto device = std::make_shared<FakeDevice>();
    std::shared_ptr<Feature> feature = make_catalogue_feature(op.id, device);
    device->answer(long_payload(op.reply));
    Values values;
    clear_last_error();
    ASSERT_TRUE(op.call(*feature, values)) << static_cast<int>(last_error().code);
    const auto sent = device->sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].request, catalogue_request(op.function, op.params));
    EXPECT_EQ(values, op.decoded);
  }
}

TEST(CatalogueOperations, EachFailsWithCode2OnAReplyShorterThanItsLayout) {
  for (const Operation& op : kOperations) {
    SCOPED_TRACE(op.name);
    auto device = std::make_shared<FakeDevice>();
    std::shared_ptr<Feature> feature = make_catalogue_feature(op.id, device);
    // A report shorter than 7 bytes is refused by the base, a longer one by the operation's layout.
    Bytes report = catalogue_request(op.function, {});
    report[0] = 0x11;
    report.insert(report.end(), op.reply.begin(), op.reply.end());
    report.pop_back();
    device->answer_raw(report);
    Values values;
    clear_last_error();
    EXPECT_FALSE(op.call(*feature, values));
    EXPECT_EQ(last_error().code, ErrorCode::CommandResponseTooShort);
    EXPECT_TRUE(values.empty());
  }
}

}  // namespace
}  // namespace dovod::testing
