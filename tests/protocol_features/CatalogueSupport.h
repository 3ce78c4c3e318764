#pragma once
// What the table-driven tests of the catalogue's features share: a feature made through the
// registry on a scripted device, and a short way to write the values an operation decoded.

#include <memory>
#include <string>
#include <vector>

#include "FakeDevice.h"
#include "protocol/Feature.h"
#include "protocol/FeatureRegistry.h"

namespace dovod::testing {

constexpr Byte kCatalogueIndex = 7;

// A feature seen through its interface; a failed cast throws, which fails the test that made it.
template <class I>
I& as(IFeature& feature) {
  return dynamic_cast<I&>(feature);
}

// The registry's object for `id` at index 7 of `device`.
inline std::shared_ptr<Feature> make_catalogue_feature(int id, const std::shared_ptr<FakeDevice>& device) {
  return FeatureRegistry::instance().create_feature(id, kCatalogueIndex, device);
}

// "name(a,b,c)" with every argument written as a signed number.
template <class... A>
std::string call_text(const char* name, A... args) {
  std::string text = std::string(name) + "(";
  bool first = true;
  ((text += (first ? "" : ",") + std::to_string(static_cast<long long>(args)), first = false), ...);
  return text + ")";
}

// The request a feature at index 7 sends on a device whose software id is 1.
inline Bytes catalogue_request(int function, const Bytes& params) {
  Bytes request{static_cast<Byte>(params.size() > 3 ? 0x11 : 0x10), 0xFF, kCatalogueIndex,
                static_cast<Byte>(function << 4 | 1)};
  request.insert(request.end(), params.begin(), params.end());
  return request;
}

}  // namespace dovod::testing
