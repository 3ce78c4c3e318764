/*
 * Declares the 0x2240 feature class, which implements the IFeature2240SurfaceTuning calls and is
 * also a Producer of Report so calibration results can be pushed to Report consumers.
 */
#pragma once

#include "dovod/IFeature2240SurfaceTuning.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature2240SurfaceTuning : public Feature,
                                 public IFeature2240SurfaceTuning,
                                 public Producer<IFeature2240SurfaceTuning::Report> {
 public:
  static constexpr int kId = 0x2240;

  Feature2240SurfaceTuning(Byte index, std::weak_ptr<IDevice> device);

  bool StartShutterCalibration() override;
  bool StartSqualCalibration() override;
  bool GetSurfaceCount(Byte* count) override;
  bool GetSurface(Byte* surface) override;
  bool SetSurface(Byte surface) override;
  bool GetLiftOffDistance(Byte* distance) override;
  bool SetLiftOffDistance(Byte distance) override;

 protected:
  // Override of the Feature report hook; decodes the two kinds of calibration result.
  void onFeatureReport(int function, const Bytes& payload) override;

 private:
  // Indexes 0 and 1 also identify the matching calibration result reports in onFeatureReport.
  static constexpr int kStartShutterCalibration = 0;
  static constexpr int kStartSqualCalibration = 1;
  static constexpr int kGetSurfaceCount = 2;
  static constexpr int kGetSurface = 3;
  static constexpr int kSetSurface = 4;
  static constexpr int kGetLiftOffDistance = 5;
  static constexpr int kSetLiftOffDistance = 6;
};

}  // namespace dovod
