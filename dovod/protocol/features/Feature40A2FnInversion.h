/*
 * Declares the 0x40A2 feature class: IFeature40A2FnInversion requests, a PendingSetting member
 * behind SetGlobalFnInversion, and a SettingChange producer fed from onUnexpectedResponse.
 */
#pragma once

#include "dovod/IFeature40A2FnInversion.h"
#include "protocol/Feature.h"
#include "protocol/features/PendingSetting.h"

namespace dovod {

class Feature40A2FnInversion : public Feature,
                               public IFeature40A2FnInversion,
                               public Producer<IFeature40A2FnInversion::SettingChange> {
 public:
  static constexpr int kId = 0x40A2;

  Feature40A2FnInversion(Byte index, std::weak_ptr<IDevice> device);

  bool GetGlobalFnInversion(bool* inverted) override;
  bool SetGlobalFnInversionNow(bool inverted) override;
  bool SetGlobalFnInversion(bool inverted) override;
  bool process_pending_changes(bool device_configured) override;

 protected:
  // Override used to turn set-function responses into SettingChange events.
  void onUnexpectedResponse(unsigned function, unsigned swid, const Bytes& payload) override;

 private:
  static constexpr const char* kTag = "Feature40A2FnInversion";
  static constexpr int kGetGlobalFnInversion = 0;
  static constexpr int kSetGlobalFnInversion = 1;

  // PendingSetting for the value passed to SetGlobalFnInversion; its callback captures this and
  // writes through SetGlobalFnInversionNow.
  PendingSetting<bool> inversion_;
};

}  // namespace dovod
