/*
 * Declares feature 0x1F20 for voltage measurement, with requests for capabilities, per-channel
 * millivolt readings, device state and report thresholds, and a Report stream for state-change
 * notifications.
 */
#pragma once

#include "dovod/IFeature1F20ADCMeasurement.h"
#include "protocol/Feature.h"
#include "protocol/features/OwnVersion.h"

namespace dovod {

class Feature1F20ADCMeasurement : public Feature,
                                  public IFeature1F20ADCMeasurement,
                                  public Producer<IFeature1F20ADCMeasurement::Report> {
 public:
  static constexpr int kId = 0x1F20;

  Feature1F20ADCMeasurement(Byte index, std::weak_ptr<IDevice> device);

  // Overridden to answer from version_.
  int feature_version() override;

  bool GetCapabilities(Byte* channel_count, Byte* flags) override;
  bool GetMeasurement(Byte channel, std::uint16_t* millivolts) override;
  bool GetDeviceState(DeviceState* state) override;
  bool GetReportThresholds(std::uint16_t* low_mv, std::uint16_t* high_mv) override;
  bool SetReportThresholds(std::uint16_t low_mv, std::uint16_t high_mv) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;

 private:
  static constexpr int kGetCapabilities = 0;
  static constexpr int kGetMeasurement = 1;
  static constexpr int kGetDeviceState = 2;
  static constexpr int kGetReportThresholds = 3;
  static constexpr int kSetReportThresholds = 4;
  // Report function number, matched only in onFeatureReport, so sharing 0 with kGetCapabilities
  // does not collide.
  static constexpr int kStateNotification = 0;
  // Byte length of an encoded DeviceState, checked both on replies and on notifications.
  static constexpr std::size_t kStateSize = 4;

  static IFeature1F20ADCMeasurement::DeviceState decode(const Bytes& b);

  OwnVersion version_;
};

}  // namespace dovod
