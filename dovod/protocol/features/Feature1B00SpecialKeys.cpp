/*
 * Reports the 0x1B00 special keys. The count and per-control info come from the shared
 * key_controls helpers. Key notifications are decoded into the list of pressed control ids and
 * handed to KeyReport subscribers.
 */
#include "protocol/features/Feature1B00SpecialKeys.h"

#include "protocol/features/FeatureUnit.h"
#include "protocol/features/KeyControls.h"

namespace dovod {

DOVOD_FEATURE_UNIT(1B00, Feature1B00SpecialKeys)

Feature1B00SpecialKeys::Feature1B00SpecialKeys(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature1B00SpecialKeys::GetCount(unsigned* count) { return key_controls::get_count(*this, count); }

bool Feature1B00SpecialKeys::GetCtrlIdInfo(Byte index, CtrlIdInfo* info) {
  return key_controls::get_ctrl_id_info(*this, index, info);
}

void Feature1B00SpecialKeys::onFeatureReport(int function, const Bytes& payload) {
  std::vector<unsigned> controls;
  // Only key notifications that decode_pressed accepts are published; all others are dropped.
  if (function != key_controls::kKeyNotification || !key_controls::decode_pressed(payload, &controls)) return;
  Producer<IFeature1B00SpecialKeys::KeyReport>::produce(
      [controls](IFeature1B00SpecialKeys::KeyReport* s) { s->onKeyChange(controls); },
      "Feature1B00SpecialKeys::KeyReport::onKeyChange");
}

}  // namespace dovod
