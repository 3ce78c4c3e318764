/*
 * Reads and writes one firmware property through its owning 0x1F1F feature, which it reaches
 * through a weak pointer that may have expired. Read pulls info_.size bytes in chunks, and Write
 * splits the value into chunks of at most kChunkRoom bytes; each chunk is addressed by its byte
 * offset.
 */
#include "protocol/features/Feature1F1FFirmwareProperty.h"

#include "dovod/LastError.h"
#include "protocol/features/FeatureShapes.h"

namespace dovod {

Feature1F1FFirmwareProperty::Feature1F1FFirmwareProperty(std::weak_ptr<IFeature1F1FFirmwareProperties> feature,
                                                         IFeature1F1FFirmwareProperties::PropertyInfo info)
    : feature_(std::move(feature)), info_(info) {}

bool Feature1F1FFirmwareProperty::Read(Bytes* value) {
  auto feature = feature_.lock();
  // An expired feature gives DeviceRemoved and sends nothing.
  if (!feature) {
    set_last_error(ErrorCode::DeviceRemoved);
    return false;
  }
  return shapes::read_chunks(info_.size, value, [&](std::size_t offset, Bytes& chunk) {
    // info_.size is 16 bits, so every read offset fits the cast.
    return feature->ReadProperty(info_.property_id, static_cast<std::uint16_t>(offset), &chunk);
  });
}

bool Feature1F1FFirmwareProperty::Write(const Bytes& value) {
  auto feature = feature_.lock();
  if (!feature) {
    set_last_error(ErrorCode::DeviceRemoved);
    return false;
  }
  return shapes::write_chunks(value, kChunkRoom, [&](std::size_t offset, const Bytes& chunk) {
    return feature->WriteProperty(info_.property_id, static_cast<std::uint16_t>(offset), chunk);
  });
}

void Feature1F1FFirmwareProperty::changed() {
  produce([](IFeature1F1FFirmwareProperty::Notification* s) { s->onPropertyChanged(); },
          "IFeature1F1FFirmwareProperty::Notification::onPropertyChanged");
}

}  // namespace dovod
