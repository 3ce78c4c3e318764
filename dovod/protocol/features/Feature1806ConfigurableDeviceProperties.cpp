/*
 * Reads a property's size, then reads or writes its contents in chunks addressed by a property
 * byte and a one-byte offset.
 */
#include "protocol/features/Feature1806ConfigurableDeviceProperties.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(1806, Feature1806ConfigurableDeviceProperties)

Feature1806ConfigurableDeviceProperties::Feature1806ConfigurableDeviceProperties(Byte index,
                                                                                 std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature1806ConfigurableDeviceProperties::GetPropertyInfo(Byte property, unsigned* size) {
  return shapes::read_value(*this, kGetPropertyInfo, {property}, 3, [&](const Bytes& r) {
    // The size is the 16-bit field at bytes 1 and 2, which is why three bytes are needed; byte 0
    // is not read.
    if (size) *size = shapes::be16(r, 1);
  });
}

bool Feature1806ConfigurableDeviceProperties::ReadProperty(Byte property, Byte offset, Bytes* chunk) {
  // Each element is one byte, copied as it stands.
  return shapes::read_list(*this, kReadProperty, {property, offset}, kChunkCountAt, 1, chunk,
                           [](const Bytes& r, std::size_t at) { return r[at]; });
}

bool Feature1806ConfigurableDeviceProperties::WriteProperty(Byte property, Byte offset, const Bytes& chunk) {
  // The parameters are built by shapes::counted from the property, the offset and the chunk.
  return shapes::write_value(*this, kWriteProperty, shapes::counted({property, offset}, chunk));
}

}  // namespace dovod
