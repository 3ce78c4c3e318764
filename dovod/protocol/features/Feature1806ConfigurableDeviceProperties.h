/*
 * Declares the 0x1806 configurable-properties feature: size query, chunked read and chunked write.
 */
#pragma once

#include "dovod/IFeature1806ConfigurableDeviceProperties.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature1806ConfigurableDeviceProperties : public Feature, public IFeature1806ConfigurableDeviceProperties {
 public:
  static constexpr int kId = 0x1806;

  Feature1806ConfigurableDeviceProperties(Byte index, std::weak_ptr<IDevice> device);

  bool GetPropertyInfo(Byte property, unsigned* size) override;
  bool ReadProperty(Byte property, Byte offset, Bytes* chunk) override;
  bool WriteProperty(Byte property, Byte offset, const Bytes& chunk) override;

 private:
  static constexpr int kGetPropertyInfo = 0;
  // Function 1 is not used here; function 2 reads a chunk and function 3 writes one.
  static constexpr int kReadProperty = 2;
  static constexpr int kWriteProperty = 3;
  // Replies echo the property and the offset before the chunk's count.
  static constexpr std::size_t kChunkCountAt = 2;
};

}  // namespace dovod
