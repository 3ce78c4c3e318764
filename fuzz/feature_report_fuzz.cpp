// Feeds arbitrary notifications and other programs' responses to the report hooks of every class
// of the feature catalogue, as the device's read routing hands them over. Besides not crashing: a
// hook runs on the read thread and must never send a command, since it would wait for the very
// thread that runs it.
// Input: byte 0 picks the feature (its position among the registry's ids, modulo their number;
// 0xFF feeds every one), then records of a kind byte (bit 0 set: a notification, else a response;
// bits 4-7 the function), a software id byte, a length byte and that many payload bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "FakeDevice.h"
#include "dovod/IFeature1F1FFirmwareProperties.h"
#include "dovod/Subscriber.h"
#include "protocol/Feature.h"
#include "protocol/FeatureRegistry.h"

namespace {

using dovod::Byte;
using dovod::Bytes;

constexpr int kEveryFeature = 0xFF;
constexpr Byte kIndex = 5;

// Hears every property's change, so that the property objects' events run too.
class PropertyListener : public dovod::Subscriber<dovod::IFeature1F1FFirmwareProperty::Notification> {
 public:
  void onPropertyChanged() override { ++changes; }
  unsigned changes = 0;
};

struct Catalogue {
  std::shared_ptr<dovod::testing::FakeDevice> device = std::make_shared<dovod::testing::FakeDevice>();
  std::vector<std::shared_ptr<dovod::Feature>> features;
  std::vector<std::shared_ptr<dovod::IFeature1F1FFirmwareProperty>> properties;
  PropertyListener listener;

  Catalogue() {
    for (int id : dovod::FeatureRegistry::instance().ids()) {
      features.push_back(dovod::FeatureRegistry::instance().create_feature(id, kIndex, device));
    }
    // Two firmware properties, listed before any report comes, as an application would.
    std::shared_ptr<dovod::IFeature1F1FFirmwareProperties> firmware;
    for (const auto& feature : features) {
      if (auto f = std::dynamic_pointer_cast<dovod::IFeature1F1FFirmwareProperties>(feature)) firmware = f;
    }
    device->answer(dovod::testing::long_payload({2}));
    device->answer(dovod::testing::long_payload({0x10, 0x07, 0x00, 0x04}));
    device->answer(dovod::testing::long_payload({0x11, 0x07, 0x00, 0x20}));
    if (!firmware || !firmware->GetProperties(&properties) || properties.size() != 2) std::abort();
    for (const auto& property : properties) listener.subscribe(property, dovod::Direct);
  }
};

Catalogue& catalogue() {
  static Catalogue instance;
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  Catalogue& c = catalogue();
  std::vector<std::shared_ptr<dovod::Feature>> targets;
  if (data[0] == kEveryFeature) {
    targets = c.features;
  } else {
    targets.push_back(c.features[data[0] % c.features.size()]);
  }
  const std::size_t sent_before = c.device->sent().size();
  for (std::size_t at = 1; at + 3 <= size;) {
    const Byte kind = data[at];
    const unsigned swid = data[at + 1];
    const std::size_t length = data[at + 2];
    at += 3;
    const std::size_t end = std::min(size, at + length);
    const Bytes payload(data + at, data + end);
    at = end;
    const unsigned function = kind >> 4;
    for (const auto& feature : targets) {
      if (kind & 0x01) {
        feature->routeFeatureReport(static_cast<int>(function), payload);
      } else {
        feature->routeUnexpectedResponse(function, swid, payload);
      }
    }
  }
  if (c.device->sent().size() != sent_before) std::abort();
  return 0;
}
