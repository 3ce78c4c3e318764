/*
 * Declares the 0x1A01 3D sensor feature. It is a Producer of three report interfaces, one per
 * event kind, so subscribers can listen to raw axes, Notif1 or Notif2 separately.
 */
#pragma once

#include "dovod/IFeature1A013DSensor.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature1A013DSensor : public Feature,
                            public IFeature1A013DSensor,
                            public Producer<IFeature1A013DSensor::RawXYZReport>,
                            public Producer<IFeature1A013DSensor::Notif1Report>,
                            public Producer<IFeature1A013DSensor::Notif2Report> {
 public:
  static constexpr int kId = 0x1A01;

  Feature1A013DSensor(Byte index, std::weak_ptr<IDevice> device);

  bool GetCapabilities(Byte* capabilities) override;
  bool GetReportingState(Byte* reports) override;
  bool SetReportingState(Byte reports) override;
  bool GetCalibration(std::int16_t* x, std::int16_t* y, std::int16_t* z) override;
  bool Calibrate() override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;

 private:
  static constexpr int kGetCapabilities = 0;
  static constexpr int kGetReportingState = 1;
  static constexpr int kSetReportingState = 2;
  static constexpr int kGetCalibration = 3;
  static constexpr int kCalibrate = 4;
  // Event numbers form their own range from 0 and are matched only in onFeatureReport, apart from
  // the request ids above.
  static constexpr int kRawXYZNotification = 0;
  static constexpr int kNotif1Notification = 1;
  static constexpr int kNotif2Notification = 2;
  // Three 2-byte axes, used for both calibration replies and axis events.
  static constexpr std::size_t kXYZSize = 6;
};

}  // namespace dovod
