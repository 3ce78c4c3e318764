#pragma once
// A property object of feature 0x1F1F. It holds its feature weakly: the feature keeps its
// properties, never the other way round.

#include <memory>

#include "dovod/IFeature1F1FFirmwareProperties.h"
#include "dovod/IFeature1F1FFirmwareProperty.h"
#include "dovod/Producer.h"

namespace dovod {

class Feature1F1FFirmwareProperty : public IFeature1F1FFirmwareProperty,
                                    public Producer<IFeature1F1FFirmwareProperty::Notification> {
 public:
  Feature1F1FFirmwareProperty(std::weak_ptr<IFeature1F1FFirmwareProperties> feature,
                              IFeature1F1FFirmwareProperties::PropertyInfo info);

  Byte property_id() override { return info_.property_id; }
  Byte flags() override { return info_.flags; }
  std::uint16_t size() override { return info_.size; }
  bool Read(Bytes* value) override;
  bool Write(const Bytes& value) override;

  // Called by the feature on the read thread when the device reports a change.
  void changed();

 private:
  // A chunk's request carries the property, the offset (2 bytes) and the count before the bytes.
  static constexpr std::size_t kChunkRoom = 12;

  const std::weak_ptr<IFeature1F1FFirmwareProperties> feature_;
  const IFeature1F1FFirmwareProperties::PropertyInfo info_;
};

}  // namespace dovod
