// Every event of the catalogue's features, one row each: the notification or other program's
// response that produces it, and the payloads too short to produce anything.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CatalogueSupport.h"
#include "dovod/IFeature2005ButtonSwapCancel.h"
#include "dovod/Subscriber.h"

namespace dovod::testing {
namespace {

// Subscribes to every event class a feature may produce and writes each call as text.
class EventLog : public Subscriber<IFeature2005ButtonSwapCancel::SettingChange> {
 public:
  void attach(const std::shared_ptr<Feature>& feature) {
    Subscriber<IFeature2005ButtonSwapCancel::SettingChange>::subscribe(feature, Direct);
  }

  void onSettingChange(unsigned swid, bool value) override { seen.push_back(call_text("onSettingChange", swid, value)); }

  std::vector<std::string> seen;
};

struct EventCase {
  const char* name;
  int id;
  bool notification;  // else another program's response with software id 3
  unsigned function;
  Bytes payload;
  std::vector<std::string> events;
};

const EventCase kEvents[] = {
    {"2005 swap set by another program", 0x2005, false, 1, {0x01, 0, 0}, {"onSettingChange(3,1)"}},
    {"2005 swap cleared by another program", 0x2005, false, 1, {0x00, 0, 0}, {"onSettingChange(3,0)"}},
    {"2005 another program reads the mode", 0x2005, false, 0, {0x01, 0, 0}, {}},
    {"2005 notification", 0x2005, true, 1, {0x01, 0, 0}, {}},
};

TEST(CatalogueEvents, EachDecodesFromItsReport) {
  for (const EventCase& c : kEvents) {
    SCOPED_TRACE(c.name);
    auto device = std::make_shared<FakeDevice>();
    std::shared_ptr<Feature> feature = make_catalogue_feature(c.id, device);
    EventLog log;
    log.attach(feature);
    if (c.notification) {
      feature->routeFeatureReport(static_cast<int>(c.function), c.payload);
    } else {
      feature->routeUnexpectedResponse(c.function, 3, c.payload);
    }
    EXPECT_EQ(log.seen, c.events);
  }
}

}  // namespace
}  // namespace dovod::testing
