/*
 * Declares the 0x00C2 DFU-control feature: a boolean getter, a two-parameter setter and a log-only
 * unexpected-response hook.
 */
#pragma once

#include "dovod/IFeature00c2DFUControl.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature00c2DFUControl : public Feature,
                              public IFeature00c2DFUControl,
                              public Producer<IFeature00c2DFUControl::ConfigReport> {
 public:
  static constexpr int kId = 0x00C2;

  Feature00c2DFUControl(Byte index, std::weak_ptr<IDevice> device);

  bool GetDfuControl(bool* enabled) override;
  bool SetDfuControl(unsigned char enable, unsigned char param) override;

 protected:
  void onUnexpectedResponse(unsigned function, unsigned swid, const Bytes& payload) override;

 private:
  static constexpr const char* kTag = "Feature00c2DFUControl";
  // Function 0 reads the enable flag and function 1 writes the control block.
  static constexpr int kGetDfuControl = 0;
  static constexpr int kSetDfuControl = 1;
};

}  // namespace dovod
