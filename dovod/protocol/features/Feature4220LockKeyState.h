/*
 * Declares the 0x4220 feature class, which implements GetLockState and produces Report events from
 * lock key change reports.
 */
#pragma once

#include "dovod/IFeature4220LockKeyState.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature4220LockKeyState : public Feature,
                                public IFeature4220LockKeyState,
                                public Producer<IFeature4220LockKeyState::Report> {
 public:
  static constexpr int kId = 0x4220;

  Feature4220LockKeyState(Byte index, std::weak_ptr<IDevice> device);

  bool GetLockState(std::int16_t* state) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;

 private:
  // Used both as the read request index and to recognise change reports in onFeatureReport.
  static constexpr int kGetLockState = 0;
};

}  // namespace dovod
