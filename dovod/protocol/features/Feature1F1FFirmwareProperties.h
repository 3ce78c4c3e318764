/*
 * Declares the 0x1F1F feature class that lists firmware properties, moves their contents in chunks
 * and publishes change reports. It keeps the listed property objects so that incoming reports can
 * reach them.
 */
#pragma once

#include <mutex>
#include <vector>

#include "dovod/IFeature1F1FFirmwareProperties.h"
#include "protocol/Feature.h"
#include "protocol/features/Feature1F1FFirmwareProperty.h"

namespace dovod {

class Feature1F1FFirmwareProperties : public Feature,
                                      public IFeature1F1FFirmwareProperties,
                                      public Producer<IFeature1F1FFirmwareProperties::Report> {
 public:
  static constexpr int kId = 0x1F1F;

  Feature1F1FFirmwareProperties(Byte index, std::weak_ptr<IDevice> device);

  bool GetCount(Byte* count) override;
  bool GetPropertyInfo(Byte index, PropertyInfo* info) override;
  bool ReadProperty(Byte property_id, std::uint16_t offset, Bytes* chunk) override;
  bool WriteProperty(Byte property_id, std::uint16_t offset, const Bytes& chunk) override;
  bool SetNotification(Byte property_id, bool enabled) override;
  bool ResetProperty(Byte property_id) override;
  bool CommitProperties() override;
  bool GetProperties(std::vector<std::shared_ptr<IFeature1F1FFirmwareProperty>>* properties) override;
  std::shared_ptr<IFeature1F1FFirmwareProperty> GetProperty(Byte property_id) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;

 private:
  static constexpr int kGetCount = 0;
  static constexpr int kGetPropertyInfo = 1;
  static constexpr int kReadProperty = 2;
  static constexpr int kWriteProperty = 3;
  static constexpr int kSetNotification = 4;
  static constexpr int kResetProperty = 5;
  static constexpr int kCommitProperties = 6;
  // Matched only against report functions in onFeatureReport, so sharing 0 with kGetCount does not
  // collide.
  static constexpr int kChangeNotification = 0;
  // Size of a property-info reply: two single bytes and a 16-bit value.
  static constexpr std::size_t kInfoSize = 4;
  // A chunk's reply echoes the property and the offset before its counted bytes.
  static constexpr std::size_t kChunkCountAt = 3;

  static Bytes chunk_head(Byte property_id, std::uint16_t offset);

  // Linear search of the cached properties under mutex_; returns the first id match or nullptr.
  std::shared_ptr<Feature1F1FFirmwareProperty> find(Byte property_id);

  // Listed on a caller's thread, looked up on the read thread.
  std::mutex mutex_;
  // Replaced as a whole by each successful GetProperties; empty until the first one.
  std::vector<std::shared_ptr<Feature1F1FFirmwareProperty>> properties_;
};

}  // namespace dovod
