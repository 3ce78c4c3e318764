/*
 * Declares the 0x8110 button spy feature. It is a Feature that serves IFeature8110MouseButtonSpy
 * calls and, as a Producer of its Report, forwards button notifications from onFeatureReport.
 */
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

 private:
  static constexpr int kGetCount = 0;
  static constexpr int kStartSpy = 1;
  static constexpr int kStopSpy = 2;
  static constexpr int kGetRemapping = 3;
  static constexpr int kSetRemapping = 4;
  // This is a report number, counted apart from the command numbers, so its 0 does not clash with
  // kGetCount.
  static constexpr int kButtonNotification = 0;
};

}  // namespace dovod
