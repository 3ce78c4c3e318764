/*
 * Serves feature 0x1F1F, which exposes a device-reported list of firmware properties that are read
 * and written in offset-addressed chunks. GetProperties walks the list by count and per-index
 * info, wraps each entry in a Feature1F1FFirmwareProperty that points back here weakly, and caches
 * the wrappers under mutex_. Change notifications go to feature-level subscribers and, through
 * that cache, to the matching property object, so GetProperties must run before GetProperty or
 * per-property notifications find anything.
 */
#include "protocol/features/Feature1F1FFirmwareProperties.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

Bytes Feature1F1FFirmwareProperties::chunk_head(Byte property_id, std::uint16_t offset) {
  // Request prefix shared by chunk reads and writes: the property id, then the offset split by
  // shapes::hi and shapes::lo.
  return {property_id, shapes::hi(offset), shapes::lo(offset)};
}

DOVOD_FEATURE_UNIT(1F1F, Feature1F1FFirmwareProperties)

Feature1F1FFirmwareProperties::Feature1F1FFirmwareProperties(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature1F1FFirmwareProperties::GetCount(Byte* count) {
  return shapes::read_value(*this, kGetCount, {}, 1, [&](const Bytes& r) {
    if (count) *count = r[0];
  });
}

bool Feature1F1FFirmwareProperties::GetPropertyInfo(Byte index, PropertyInfo* info) {
  return shapes::read_value(*this, kGetPropertyInfo, {index}, kInfoSize, [&](const Bytes& r) {
    // Needs kInfoSize bytes: two single bytes followed by a 16-bit value built from bytes 2 and 3.
    if (info) *info = {r[0], r[1], shapes::be16(r, 2)};
  });
}

bool Feature1F1FFirmwareProperties::ReadProperty(Byte property_id, std::uint16_t offset, Bytes* chunk) {
  // The reply's count sits at kChunkCountAt, after the echoed head, and each listed element is one
  // byte.
  return shapes::read_list(*this, kReadProperty, chunk_head(property_id, offset), kChunkCountAt, 1, chunk,
                           shapes::byte_at);
}

bool Feature1F1FFirmwareProperties::WriteProperty(Byte property_id, std::uint16_t offset, const Bytes& chunk) {
  return shapes::write_value(*this, kWriteProperty, shapes::counted(chunk_head(property_id, offset), chunk));
}

bool Feature1F1FFirmwareProperties::SetNotification(Byte property_id, bool enabled) {
  return shapes::write_value(*this, kSetNotification, {property_id, static_cast<Byte>(enabled ? 1 : 0)});
}

bool Feature1F1FFirmwareProperties::ResetProperty(Byte property_id) {
  return shapes::write_value(*this, kResetProperty, {property_id});
}

bool Feature1F1FFirmwareProperties::CommitProperties() { return shapes::write_value(*this, kCommitProperties, {}); }

bool Feature1F1FFirmwareProperties::GetProperties(
    std::vector<std::shared_ptr<IFeature1F1FFirmwareProperty>>* properties) {
  Byte count = 0;
  if (!GetCount(&count)) return false;
  auto self = std::dynamic_pointer_cast<IFeature1F1FFirmwareProperties>(shared_self());
  std::vector<std::shared_ptr<Feature1F1FFirmwareProperty>> listed;
  // Any failed info read returns false before the caller's vector or the cache is touched; a count
  // of 0 leaves both empty.
  for (Byte i = 0; i < count; ++i) {
    PropertyInfo info;
    if (!GetPropertyInfo(i, &info)) return false;
    listed.push_back(std::make_shared<Feature1F1FFirmwareProperty>(self, info));
  }
  if (properties) properties->assign(listed.begin(), listed.end());
  std::lock_guard<std::mutex> lock(mutex_);
  properties_ = std::move(listed);
  return true;
}

std::shared_ptr<Feature1F1FFirmwareProperty> Feature1F1FFirmwareProperties::find(Byte property_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& property : properties_) {
    if (property->property_id() == property_id) return property;
  }
  return nullptr;
}

std::shared_ptr<IFeature1F1FFirmwareProperty> Feature1F1FFirmwareProperties::GetProperty(Byte property_id) {
  return find(property_id);
}

void Feature1F1FFirmwareProperties::onFeatureReport(int function, const Bytes& payload) {
  // Only change notifications that carry at least the property byte are handled; other report
  // functions are ignored.
  if (function != kChangeNotification || payload.empty()) return;
  const unsigned property_id = payload[0];
  Producer<IFeature1F1FFirmwareProperties::Report>::produce(
      [property_id](IFeature1F1FFirmwareProperties::Report* s) { s->onPropertyChanged(property_id); },
      "Feature1F1FFirmwareProperties::Report::onPropertyChanged");
  // Looked up after the feature-level event, and found only if GetProperties has cached a property
  // with that id.
  if (auto property = find(payload[0])) property->changed();
}

}  // namespace dovod
