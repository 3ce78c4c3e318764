/*
 * Declares the 0x8010 G-key feature, which implements IFeature8010Gkey and produces its Report
 * events. Request numbers 0 to 2 and notification 0 stay private to the implementation.
 */
#pragma once

#include "dovod/IFeature8010Gkey.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature8010Gkey : public Feature, public IFeature8010Gkey, public Producer<IFeature8010Gkey::Report> {
 public:
  static constexpr int kId = 0x8010;

  Feature8010Gkey(Byte index, std::weak_ptr<IDevice> device);

  bool GetCount(unsigned* count) override;
  bool GetPhysicalLayout(Byte* layout) override;
  bool EnableSoftwareControl(bool enabled) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;

 private:
  static constexpr int kGetCount = 0;
  static constexpr int kGetPhysicalLayout = 1;
  static constexpr int kEnableSoftwareControl = 2;
  static constexpr int kButtonNotification = 0;
  // Bytes of each button notification passed on to listeners.
  static constexpr std::size_t kMaskSize = 4;
};

}  // namespace dovod
