/*
 * Drives feature 0x2240: it starts shutter and squal calibrations, reads the surface count, and
 * reads or writes the selected surface and lift-off distance, each as one byte. Calibration
 * results are not returned by the start calls; they come back as feature reports that reuse the
 * start function indexes. onFeatureReport decodes those reports and fans them out to Report
 * consumers through the Producer base, so a caller starts a calibration and then waits for
 * onShutterCalibrationDone or onSqualCalibrationDone.
 */
#include "protocol/features/Feature2240SurfaceTuning.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(2240, Feature2240SurfaceTuning)

Feature2240SurfaceTuning::Feature2240SurfaceTuning(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature2240SurfaceTuning::StartShutterCalibration() {
  // Sends no arguments; the calibration outcome is not returned here but delivered through
  // onFeatureReport.
  return shapes::write_value(*this, kStartShutterCalibration, {});
}

bool Feature2240SurfaceTuning::StartSqualCalibration() {
  return shapes::write_value(*this, kStartSqualCalibration, {});
}

bool Feature2240SurfaceTuning::GetSurfaceCount(Byte* count) {
  return shapes::read_value(*this, kGetSurfaceCount, {}, 1, [&](const Bytes& r) {
    if (count) *count = r[0];
  });
}

bool Feature2240SurfaceTuning::GetSurface(Byte* surface) {
  return shapes::read_value(*this, kGetSurface, {}, 1, [&](const Bytes& r) {
    if (surface) *surface = r[0];
  });
}

bool Feature2240SurfaceTuning::SetSurface(Byte surface) { return shapes::write_value(*this, kSetSurface, {surface}); }

bool Feature2240SurfaceTuning::GetLiftOffDistance(Byte* distance) {
  return shapes::read_value(*this, kGetLiftOffDistance, {}, 1, [&](const Bytes& r) {
    if (distance) *distance = r[0];
  });
}

bool Feature2240SurfaceTuning::SetLiftOffDistance(Byte distance) {
  return shapes::write_value(*this, kSetLiftOffDistance, {distance});
}

// Reports reuse the function indexes of the two start calls: index 0 carries a shutter result and
// index 1 a squal result. Reports with other indexes, or shorter than the bytes their branch
// reads, are dropped without notifying anyone.
void Feature2240SurfaceTuning::onFeatureReport(int function, const Bytes& payload) {
  // Needs 2 bytes: for example {1, 40} gives ok true and shutter 40.
  if (function == kStartShutterCalibration && payload.size() >= 2) {
    const bool ok = payload[0] != 0;
    const Byte shutter = payload[1];
    // The lambda captures the decoded values by copy, so it does not depend on payload outliving
    // this call.
    Producer<IFeature2240SurfaceTuning::Report>::produce(
        [ok, shutter](IFeature2240SurfaceTuning::Report* s) { s->onShutterCalibrationDone(ok, shutter); },
        "Feature2240SurfaceTuning::Report::onShutterCalibrationDone");
  } else if (function == kStartSqualCalibration && payload.size() >= 3) {
    // The squal result needs 3 bytes, a status byte where any nonzero value means success followed
    // by min and max; {0, 12, 90} reports a failed calibration with min 12 and max 90.
    const bool ok = payload[0] != 0;
    const Byte squal_min = payload[1];
    const Byte squal_max = payload[2];
    Producer<IFeature2240SurfaceTuning::Report>::produce(
        [=](IFeature2240SurfaceTuning::Report* s) { s->onSqualCalibrationDone(ok, squal_min, squal_max); },
        "Feature2240SurfaceTuning::Report::onSqualCalibrationDone");
  }
}

}  // namespace dovod
