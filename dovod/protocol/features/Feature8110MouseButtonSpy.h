#pragma once

#include "dovod/IFeature8110MouseButtonSpy.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature8110MouseButtonSpy : public Feature,
                                  public IFeature8110MouseButtonSpy,
                                  public Producer<IFeature8110MouseButtonSpy::Report> {
 public:
  static constexpr int kId = 0x8110;

  Feature8110MouseButtonSpy(Byte index, std::weak_ptr<IDevice> device);

  bool GetCount(unsigned* count) override;
  bool StartSpy() override;
  bool StopSpy() override;
  bool GetRemapping(std::vector<Byte>* map) override;
  bool SetRemapping(const std::vector<Byte>& map) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;
};

}  // namespace dovod
