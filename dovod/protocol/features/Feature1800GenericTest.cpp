/*
 * Sends caller-built test parameters to function 0 and hands back the reply bytes. It also
 * forwards every feature report, whatever its function, to GenericResponse subscribers.
 */
#include "protocol/features/Feature1800GenericTest.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(1800, Feature1800GenericTest)

Feature1800GenericTest::Feature1800GenericTest(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature1800GenericTest::SendTest(const Bytes& params, Bytes* reply) {
  // A size of 0 is passed and the reply r is copied out whole, whatever its length.
  return shapes::read_value(*this, kSendTest, params, 0, [&](const Bytes& r) {
    if (reply) *reply = r;
  });
}

void Feature1800GenericTest::onFeatureReport(int function, const Bytes& payload) {
  // No function or size filter is applied, and the function and payload are both captured by copy.
  Producer<IFeature1800GenericTest::GenericResponse>::produce(
      [function, payload](IFeature1800GenericTest::GenericResponse* s) { s->onTestResponse(function, payload); },
      "Feature1800GenericTest::GenericResponse::onTestResponse");
}

}  // namespace dovod
