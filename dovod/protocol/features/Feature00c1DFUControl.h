/*
 * Declares the 0x00C1 DFU-control feature with an integer-valued getter, a four-parameter setter
 * and a log-only unexpected-response hook.
 */
#pragma once

#include "dovod/IFeature00c1DFUControl.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature00c1DFUControl : public Feature,
                              public IFeature00c1DFUControl,
                              public Producer<IFeature00c1DFUControl::ConfigReport> {
 public:
  static constexpr int kId = 0x00C1;

  Feature00c1DFUControl(Byte index, std::weak_ptr<IDevice> device);

  bool GetDfuControl(int* value) override;
  bool SetDfuControl(unsigned char enable, unsigned char param1, unsigned char param2, unsigned char param3) override;

 protected:
  void onUnexpectedResponse(unsigned function, unsigned swid, const Bytes& payload) override;

 private:
  static constexpr const char* kTag = "Feature00c1DFUControl";
  // Function 0 reads the control state, and function 1 writes it with the seven-byte parameter
  // block.
  static constexpr int kGetDfuControl = 0;
  static constexpr int kSetDfuControl = 1;
};

}  // namespace dovod
