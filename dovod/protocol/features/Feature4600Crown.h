/*
 * Declares the 0x4600 feature class, implementing IFeature4600Crown and producing CrownEvent
 * notifications from reports and set-mode responses.
 */
#pragma once

#include "dovod/IFeature4600Crown.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature4600Crown : public Feature, public IFeature4600Crown, public Producer<IFeature4600Crown::CrownEvent> {
 public:
  static constexpr int kId = 0x4600;

  Feature4600Crown(Byte index, std::weak_ptr<IDevice> device);

  bool GetCapabilities(Byte* capabilities) override;
  bool GetMode(CrownMode* mode) override;
  bool SetMode(const CrownMode& mode) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;
  void onUnexpectedResponse(unsigned function, unsigned swid, const Bytes& payload) override;

 private:
  static constexpr const char* kTag = "Feature4600Crown";
  static constexpr int kGetCapabilities = 0;
  static constexpr int kGetMode = 1;
  // Declared unsigned; it is compared with the unsigned function parameter in
  // onUnexpectedResponse.
  static constexpr unsigned kSetMode = 2;
  static constexpr int kCrownNotification = 0;
  static constexpr std::size_t kModeSize = 2;
  // One flag byte plus two two-byte fields.
  static constexpr std::size_t kEventSize = 5;

  // Shared decoder for the two-byte mode layout; b must hold kModeSize bytes.
  static IFeature4600Crown::CrownMode decode_mode(const Bytes& b);
};

}  // namespace dovod
