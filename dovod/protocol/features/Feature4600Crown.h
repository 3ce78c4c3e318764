#pragma once

#include "dovod/IFeature4600Crown.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature4600Crown : public Feature, public IFeature4600Crown, public Producer<IFeature4600Crown::CrownEvent> {
 public:
  static constexpr int kId = 0x4600;

  Feature4600Crown(Byte index, std::weak_ptr<IDevice> device);

  bool GetCapabilities(Byte* capabilities) override;
  bool GetMode(CrownMode* mode) override;
  bool SetMode(const CrownMode& mode) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;
  void onUnexpectedResponse(unsigned function, unsigned swid, const Bytes& payload) override;
};

}  // namespace dovod
