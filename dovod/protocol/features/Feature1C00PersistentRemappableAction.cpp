/*
 * Wraps the 0x1C00 persistent remapping feature. The getters report how many controls there are,
 * fetch a control id by index and read its current action. The setters assign a mapping, reset
 * one, or reset all. Control ids and actions travel as big-endian 16-bit values, high byte first.
 */
#include "protocol/features/Feature1C00PersistentRemappableAction.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(1C00, Feature1C00PersistentRemappableAction)

Feature1C00PersistentRemappableAction::Feature1C00PersistentRemappableAction(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature1C00PersistentRemappableAction::GetCount(unsigned* count) {
  return shapes::read_value(*this, kGetCount, {}, 1, [&](const Bytes& r) {
    // Read from a single byte, so the count is at most 255.
    if (count) *count = r[0];
  });
}

bool Feature1C00PersistentRemappableAction::GetCapabilities(Byte* capabilities) {
  return shapes::read_value(*this, kGetCapabilities, {}, 1, [&](const Bytes& r) {
    if (capabilities) *capabilities = r[0];
  });
}

bool Feature1C00PersistentRemappableAction::GetControlId(Byte index, std::uint16_t* control) {
  return shapes::read_value(*this, kGetControlId, {index}, 2, [&](const Bytes& r) {
    // Takes an index and returns a control id; that id is the key GetMapping, SetMapping and
    // ResetMapping take.
    if (control) *control = shapes::be16(r, 0);
  });
}

bool Feature1C00PersistentRemappableAction::GetMapping(std::uint16_t control, std::uint16_t* action) {
  return shapes::read_value(*this, kGetMapping, {shapes::hi(control), shapes::lo(control)}, 4, [&](const Bytes& r) {
    // Bytes 0 and 1 of the reply are skipped, and the action is taken from bytes 2 and 3.
    if (action) *action = shapes::be16(r, 2);
  });
}

bool Feature1C00PersistentRemappableAction::SetMapping(std::uint16_t control, std::uint16_t action) {
  // Control then action, so mapping control 0x0052 to action 0x0100 sends 0x00, 0x52, 0x01, 0x00.
  return shapes::write_value(*this, kSetMapping,
                             {shapes::hi(control), shapes::lo(control), shapes::hi(action), shapes::lo(action)});
}

bool Feature1C00PersistentRemappableAction::ResetMapping(std::uint16_t control) {
  // Unlike SetMapping, only the control id is sent.
  return shapes::write_value(*this, kResetMapping, {shapes::hi(control), shapes::lo(control)});
}

bool Feature1C00PersistentRemappableAction::ResetAllMappings() {
  // No parameters are sent.
  return shapes::write_value(*this, kResetAllMappings, {});
}

}  // namespace dovod
