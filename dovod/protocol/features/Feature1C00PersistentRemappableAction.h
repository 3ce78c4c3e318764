/*
 * Declares the class for feature 0x1C00, which serves the remappable-action interface on top of
 * the shared Feature base. Its public calls count the controls, read the capabilities, map a
 * control index to a control id, and get, set or reset the action bound to a control.
 */
#pragma once

#include "dovod/IFeature1C00PersistentRemappableAction.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature1C00PersistentRemappableAction : public Feature, public IFeature1C00PersistentRemappableAction {
 public:
  static constexpr int kId = 0x1C00;

  Feature1C00PersistentRemappableAction(Byte index, std::weak_ptr<IDevice> device);

  bool GetCount(unsigned* count) override;
  bool GetCapabilities(Byte* capabilities) override;
  bool GetControlId(Byte index, std::uint16_t* control) override;
  bool GetMapping(std::uint16_t control, std::uint16_t* action) override;
  bool SetMapping(std::uint16_t control, std::uint16_t action) override;
  bool ResetMapping(std::uint16_t control) override;
  bool ResetAllMappings() override;

 private:
  // Device function numbers 0 to 6, one for each public request in the order the requests are
  // declared.
  static constexpr int kGetCount = 0;
  static constexpr int kGetCapabilities = 1;
  static constexpr int kGetControlId = 2;
  static constexpr int kGetMapping = 3;
  static constexpr int kSetMapping = 4;
  static constexpr int kResetMapping = 5;
  static constexpr int kResetAllMappings = 6;
};

}  // namespace dovod
