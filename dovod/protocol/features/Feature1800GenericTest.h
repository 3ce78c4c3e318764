/*
 * Declares the 0x1800 generic-test feature, which sends raw test requests and produces
 * GenericResponse events.
 */
#pragma once

#include "dovod/IFeature1800GenericTest.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature1800GenericTest : public Feature,
                               public IFeature1800GenericTest,
                               public Producer<IFeature1800GenericTest::GenericResponse> {
 public:
  static constexpr int kId = 0x1800;

  Feature1800GenericTest(Byte index, std::weak_ptr<IDevice> device);

  bool SendTest(const Bytes& params, Bytes* reply) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;

 private:
  static constexpr int kSendTest = 0;
};

}  // namespace dovod
