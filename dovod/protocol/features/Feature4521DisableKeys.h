/*
 * Declares the 0x4521 feature class, combining the IFeature4521DisableKeys calls, a PendingSetting
 * for the disabled-keys byte and a SettingChange producer.
 */
#pragma once

#include "dovod/IFeature4521DisableKeys.h"
#include "protocol/Feature.h"
#include "protocol/features/PendingSetting.h"

namespace dovod {

class Feature4521DisableKeys : public Feature,
                               public IFeature4521DisableKeys,
                               public Producer<IFeature4521DisableKeys::SettingChange> {
 public:
  static constexpr int kId = 0x4521;

  Feature4521DisableKeys(Byte index, std::weak_ptr<IDevice> device);

  bool GetCapabilities(Byte* keys) override;
  bool GetDisabledKeys(Byte* keys) override;
  bool SetDisabledKeysNow(Byte keys) override;
  bool SetDisabledKeys(Byte keys) override;
  bool process_pending_changes(bool device_configured) override;

 protected:
  void onUnexpectedResponse(unsigned function, unsigned swid, const Bytes& payload) override;

 private:
  static constexpr const char* kTag = "Feature4521DisableKeys";
  static constexpr int kGetCapabilities = 0;
  static constexpr int kGetDisabledKeys = 1;
  // Used both by SetDisabledKeysNow and to match responses in onUnexpectedResponse.
  static constexpr int kSetDisabledKeys = 2;

  // PendingSetting holding the byte given to SetDisabledKeys; its callback writes through
  // SetDisabledKeysNow.
  PendingSetting<Byte> disabled_;
};

}  // namespace dovod
