/*
 * Declares feature 0x2005 with a direct setter, SetSwapModeNow, and a SetSwapMode that goes
 * through a PendingSetting, plus a SettingChange stream fed by unexpected set-function replies.
 */
#pragma once

#include "dovod/IFeature2005ButtonSwapCancel.h"
#include "protocol/Feature.h"
#include "protocol/features/PendingSetting.h"

namespace dovod {

class Feature2005ButtonSwapCancel : public Feature,
                                    public IFeature2005ButtonSwapCancel,
                                    public Producer<IFeature2005ButtonSwapCancel::SettingChange> {
 public:
  static constexpr int kId = 0x2005;

  Feature2005ButtonSwapCancel(Byte index, std::weak_ptr<IDevice> device);

  bool GetSwapMode(bool* swapped) override;
  bool SetSwapModeNow(bool swapped) override;
  bool SetSwapMode(bool swapped) override;
  bool process_pending_changes(bool device_configured) override;

 protected:
  void onUnexpectedResponse(unsigned function, unsigned swid, const Bytes& payload) override;

 private:
  static constexpr const char* kTag = "Feature2005ButtonSwapCancel";
  static constexpr int kGetSwapMode = 0;
  static constexpr int kSetSwapMode = 1;

  // Built in the constructor with a callback to SetSwapModeNow; serves both SetSwapMode and
  // process_pending_changes.
  PendingSetting<bool> swap_mode_;
};

}  // namespace dovod
