/*
 * Gets and sets the sidetone level, one byte each way. The setter discards any reply and returns
 * only whether the command succeeded.
 */
#include "protocol/features/Feature8300Sidetone.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(8300, Feature8300Sidetone)

Feature8300Sidetone::Feature8300Sidetone(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature8300Sidetone::getSidetoneLevel(Byte* level) {
  return shapes::read_value(*this, kGetSidetoneLevel, {}, 1, [&](const Bytes& r) {
    if (level) *level = r[0];
  });
}

bool Feature8300Sidetone::setSidetoneLevel(Byte level) {
  return shapes::write_value(*this, kSetSidetoneLevel, {level});
}

}  // namespace dovod
