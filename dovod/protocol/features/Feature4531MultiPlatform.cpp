/*
 * Queries and sets per-host platforms on feature 0x4531. GetFeatureInfos gives the platform and
 * descriptor counts, GetPlatformDescriptor reads one descriptor by index, and GetHostPlatform and
 * setHostPlatform read or write one host's platform. Change notifications are decoded in
 * onFeatureReport and forwarded as Report::onPlatformChangeEvent.
 */
#include "protocol/features/Feature4531MultiPlatform.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(4531, Feature4531MultiPlatform)

Feature4531MultiPlatform::Feature4531MultiPlatform(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature4531MultiPlatform::GetFeatureInfos(Byte* platform_count, Byte* descriptor_count) {
  return shapes::read_value(*this, kGetFeatureInfos, {}, 2, [&](const Bytes& r) {
    if (platform_count) *platform_count = r[0];
    if (descriptor_count) *descriptor_count = r[1];
  });
}

bool Feature4531MultiPlatform::GetPlatformDescriptor(Byte index, Byte* platform, std::uint16_t* os_mask) {
  // The index is the only argument; the 4-byte reply skips byte 0, takes the platform from byte 1
  // and the OS mask from a shapes::be16 field at offset 2.
  return shapes::read_value(*this, kGetPlatformDescriptor, {index}, 4, [&](const Bytes& r) {
    if (platform) *platform = r[1];
    if (os_mask) *os_mask = shapes::be16(r, 2);
  });
}

bool Feature4531MultiPlatform::GetHostPlatform(Byte host, Byte* platform) {
  // Byte 0 of the 2-byte reply is skipped and byte 1 holds the platform.
  return shapes::read_value(*this, kGetHostPlatform, {host}, 2, [&](const Bytes& r) {
    if (platform) *platform = r[1];
  });
}

bool Feature4531MultiPlatform::setHostPlatform(Byte host, Byte platform) {
  // Two argument bytes with the host first, the same order as in the change notification.
  return shapes::write_value(*this, kSetHostPlatform, {host, platform});
}

void Feature4531MultiPlatform::onFeatureReport(int function, const Bytes& payload) {
  // Reports other than index 0 or shorter than 3 bytes are dropped; for example {1, 2, 0} reports
  // host 1, platform 2 and source 0.
  if (function != kChangeNotification || payload.size() < kChangeSize) return;
  const std::int16_t host = payload[0];
  const std::int16_t platform = payload[1];
  const std::int16_t source = payload[2];
  Producer<IFeature4531MultiPlatform::Report>::produce(
      [=](IFeature4531MultiPlatform::Report* s) { s->onPlatformChangeEvent(host, platform, source); },
      "Feature4531MultiPlatform::Report::onPlatformChangeEvent");
}

}  // namespace dovod
