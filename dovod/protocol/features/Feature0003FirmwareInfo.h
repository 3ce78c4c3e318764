/*
 * Declares the firmware-information feature (id 0x0003) with its raw readers, text and formatted
 * forms, and searches that walk the entity list. The Entity record carries what a search compares
 * and hands back.
 */
#pragma once

#include "dovod/IFeature0003FirmwareInfo.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature0003FirmwareInfo : public Feature, public IFeature0003FirmwareInfo {
 public:
  static constexpr int kId = 0x0003;

  Feature0003FirmwareInfo(Byte index, std::weak_ptr<IDevice> device);

  bool GetEntityCount(int* count, int* unitId, int* transport, int* pid1, int* pid2, int* pid3, int* extendedModelId,
                      int cacheable) override;
  bool GetFwInfo(int entity, int* fwType, std::string* prefix, std::string* version, std::string* build, int* rdnf,
                 Bytes* extraData, int cacheable) override;
  bool GetFwInfo(int entity, int* fwType, std::string* prefix, std::uint16_t* bcdVersion, std::uint16_t* bcdBuild,
                 int* rdnf, Bytes* extraData, int cacheable) override;
  bool GetFwFormattedVersionOf(int kind, std::string* text, std::uint16_t* build, std::uint16_t* version,
                               int* rdnf) override;
  bool GetFwFormattedVersion(std::string* text) override;
  bool FindFwInfoByType(int fwType, std::string* prefix, std::uint16_t* bcdVersion, std::uint16_t* bcdBuild, int* rdnf,
                        Bytes* extraData) override;
  bool GetModelId(unsigned* modelId) override;
  bool GetExtendedModelId(int* extendedModelId, int cacheable) override;

 private:
  static constexpr const char* kTag = "Feature0003FirmwareInfo";
  static constexpr int kGetEntityCount = 0;
  static constexpr int kGetFwInfo = 1;
  // Count, 4-byte unit id, transport, three pids and extended model id: 1 + 4 + 8 + 1 = 14 bytes.
  static constexpr std::size_t kEntityCountReplySize = 14;
  // Type, three prefix bytes, version, build, flags and seven extra bytes: 1 + 3 + 2 + 2 + 1 + 7 =
  // 16.
  static constexpr std::size_t kFwInfoReplySize = 16;

  static char printable(Byte b);

  // One entity's decoded fields, without its extra data, which the searches do not read.
  struct Entity {
    int fwType = 0;
    std::string prefix;
    std::uint16_t bcdVersion = 0;
    std::uint16_t bcdBuild = 0;
    int rdnf = 0;
  };

  // Reads the entities in order until `wanted` accepts one; false when a read fails or none is
  // accepted (`ErrorCode::NotPresent` (30)).
  template <class Wanted>
  bool find_entity(Wanted wanted, Entity& found);
};

}  // namespace dovod
