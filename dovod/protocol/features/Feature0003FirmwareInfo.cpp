/*
 * Reads the firmware-information feature: function 0 gives the entity count and the unit and model
 * identifiers, and function 1 gives one entity's firmware type, prefix, version, build and extra
 * bytes. The string overload of GetFwInfo and the search helpers are built on the numeric
 * GetFwInfo. find_entity walks entities 0 to count-1 in order and stops at the first match.
 * Searches always send both commands as cacheable, and each reply shorter than its fixed layout is
 * refused with CommandResponseTooShort.
 */
#include "protocol/features/Feature0003FirmwareInfo.h"

#include "dovod/IDevice.h"
#include "dovod/LastError.h"
#include "dovod/xLog.h"
#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"
#include "protocol/features/FirmwareVersionText.h"

namespace dovod {

// Bytes outside 0x20 to 0x7E become spaces, so the prefix is always three printable characters.
char Feature0003FirmwareInfo::printable(Byte b) { return b >= 0x20 && b < 0x7F ? static_cast<char>(b) : ' '; }

DOVOD_FEATURE_UNIT(0003, Feature0003FirmwareInfo)

Feature0003FirmwareInfo::Feature0003FirmwareInfo(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature0003FirmwareInfo::GetEntityCount(int* count, int* unitId, int* transport, int* pid1, int* pid2, int* pid3,
                                             int* extendedModelId, int cacheable) {
  Bytes reply;
  if (!sendFeatureCommand(kGetEntityCount, {}, reply, cacheable)) return false;
  // Every field is decoded, so a reply without all of them is refused rather than half read.
  if (reply.size() < kEntityCountReplySize) {
    set_last_error(ErrorCode::CommandResponseTooShort);
    return false;
  }
  const int n = reply[0];
  // Bytes 1 to 4 form a big-endian unit id; for example, 0x12 0x34 0x56 0x78 gives 0x12345678. The
  // first byte is widened to unsigned before the 24-bit shift, so a top byte of 0x80 or more stays
  // in range.
  const unsigned unit = static_cast<unsigned>(reply[1]) << 24 | reply[2] << 16 | reply[3] << 8 | reply[4];
  const int t = shapes::be16(reply, 5), p1 = shapes::be16(reply, 7), p2 = shapes::be16(reply, 9),
            p3 = shapes::be16(reply, 11);
  // Byte 13 is the last field, which is why a reply needs 14 bytes.
  const int extended = reply[13];
  if (count) *count = n;
  if (unitId) *unitId = static_cast<int>(unit);
  if (transport) *transport = t;
  if (pid1) *pid1 = p1;
  if (pid2) *pid2 = p2;
  if (pid3) *pid3 = p3;
  if (extendedModelId) *extendedModelId = extended;
  xLog(kTag, LOG_INFO, "dovod::Feature0003FirmwareInfo::GetEntityCount",
       "Feature0003FirmwareInfo::GetEntityCount(*count = %d, *unitId = 0x%08x, *transport = 0x%04x, pid1 = 0x%04x, "
       "pid2 = 0x%04x, pid3 = 0x%04x, extendedModelId = %d)",
       n, unit, t, p1, p2, p3, extended);
  return true;
}

bool Feature0003FirmwareInfo::GetFwInfo(int entity, int* fwType, std::string* prefix, std::uint16_t* bcdVersion,
                                        std::uint16_t* bcdBuild, int* rdnf, Bytes* extraData, int cacheable) {
  Bytes reply;
  if (!sendFeatureCommand(kGetFwInfo, {static_cast<Byte>(entity)}, reply, cacheable)) return false;
  if (reply.size() < kFwInfoReplySize) {
    set_last_error(ErrorCode::CommandResponseTooShort);
    return false;
  }
  // Only the low nibble of byte 0 is the type, so 0xF1 reads as 1.
  const int type = reply[0] & 0x0F;
  const std::string text{printable(reply[1]), printable(reply[2]), printable(reply[3])};
  const auto version = static_cast<std::uint16_t>(shapes::be16(reply, 4));
  const auto build = static_cast<std::uint16_t>(shapes::be16(reply, 6));
  const int flags = reply[8];
  if (fwType) *fwType = type;
  if (prefix) *prefix = text;
  if (bcdVersion) *bcdVersion = version;
  if (bcdBuild) *bcdBuild = build;
  if (rdnf) *rdnf = flags;
  // Bytes 9 to 15 (seven bytes) follow the flags byte; the length check above keeps this range
  // inside the reply.
  if (extraData) extraData->assign(reply.begin() + 9, reply.begin() + 16);
  xLog(kTag, LOG_INFO, "dovod::Feature0003FirmwareInfo::GetFwInfo",
       "Feature0003FirmwareInfo::GetFwInfo(entity = %d, *fwType = %d, *prefix = %s, *bcdVersion = 0x%04x, "
       "*bcdBuild = 0x%04x, *rdnf = %d, *extra_data)",
       entity, type, prefix ? prefix->c_str() : "", version, build, flags);
  return true;
}

bool Feature0003FirmwareInfo::GetFwInfo(int entity, int* fwType, std::string* prefix, std::string* version,
                                        std::string* build, int* rdnf, Bytes* extraData, int cacheable) {
  std::uint16_t bcd_version = 0;
  std::uint16_t bcd_build = 0;
  const bool ok = GetFwInfo(entity, fwType, prefix, &bcd_version, &bcd_build, rdnf, extraData, cacheable);
  // The text outputs are written only on success, but the log below runs either way.
  if (ok) {
    if (version) *version = hex4(bcd_version);
    if (build) *build = hex4(bcd_build);
  }
  xLog(kTag, LOG_INFO, "dovod::Feature0003FirmwareInfo::GetFwInfo",
       "Feature0003FirmwareInfo::GetFwInfo(entity = %d, *fwType = %d, *prefix = %s, *version = %s, *build = %s, "
       "*rdnf = %d, *extra_data)",
       entity, fwType ? *fwType : 0, prefix ? prefix->c_str() : "", version ? version->c_str() : "",
       build ? build->c_str() : "", rdnf ? *rdnf : 0);
  return ok;
}

template <class Wanted>
bool Feature0003FirmwareInfo::find_entity(Wanted wanted, Entity& found) {
  int count = 0;
  // Both commands are sent as cacheable, since the entity list is read again on every search.
  if (!GetEntityCount(&count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1)) return false;
  for (int entity = 0; entity < count; ++entity) {
    Entity e;
    // Any failed entity read ends the search at once rather than skipping that entity.
    if (!GetFwInfo(entity, &e.fwType, &e.prefix, &e.bcdVersion, &e.bcdBuild, &e.rdnf, nullptr, 1)) return false;
    if (wanted(e)) {
      found = e;
      return true;
    }
  }
  // Every command succeeded, so without this the caller would read a stale or empty error.
  set_last_error(ErrorCode::NotPresent);
  return false;
}

bool Feature0003FirmwareInfo::GetFwFormattedVersion(std::string* text) {
  // A null output is refused before any command is sent.
  if (!text) return false;
  Entity e;
  if (!find_entity([](const Entity& x) { return x.fwType == kFwTypeApplication; }, e)) return false;
  *text = format_fw_version(e.prefix, e.bcdVersion, e.bcdBuild);
  return true;
}

bool Feature0003FirmwareInfo::GetFwFormattedVersionOf(int kind, std::string* text, std::uint16_t* build,
                                                      std::uint16_t* version, int* rdnf) {
  if (!text) return false;
  auto of_kind = [kind](const Entity& x) {
    // Kind 0 matches the first entity whose prefix is QRV, QRX or QRW, and kind 1 the first with
    // BOT. Any other kind matches nothing, so every entity is read and NotPresent is set.
    if (kind == 0) return x.prefix == "QRV" || x.prefix == "QRX" || x.prefix == "QRW";
    if (kind == 1) return x.prefix == "BOT";
    return false;
  };
  Entity e;
  if (!find_entity(of_kind, e)) return false;
  *text = format_fw_version(e.prefix, e.bcdVersion, e.bcdBuild);
  if (build) *build = NormalizeBcd(e.bcdBuild);
  if (version) *version = NormalizeBcd(e.bcdVersion);
  if (rdnf) *rdnf = e.rdnf;
  return true;
}

bool Feature0003FirmwareInfo::FindFwInfoByType(int fwType, std::string* prefix, std::uint16_t* bcdVersion,
                                               std::uint16_t* bcdBuild, int* rdnf, Bytes* extraData) {
  int count = 0;
  if (!GetEntityCount(&count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1)) return false;
  for (int entity = 0; entity < count; ++entity) {
    int type = 0;
    if (!GetFwInfo(entity, &type, prefix, bcdVersion, bcdBuild, rdnf, extraData, 1)) return false;
    // The outputs are rewritten for every entity read, so they describe the matching entity only
    // when true is returned.
    if (type == fwType) return true;
  }
  set_last_error(ErrorCode::NotPresent);
  return false;
}

bool Feature0003FirmwareInfo::GetModelId(unsigned* modelId) {
  int transport = 0;
  int pid1 = 0;
  if (!GetEntityCount(nullptr, nullptr, &transport, &pid1, nullptr, nullptr, nullptr, 1)) return false;
  // A null output still costs the query, so the call reports only whether the command succeeded.
  if (!modelId) return true;
  unsigned model = 0;
  // A nonzero transport goes in the high 16 bits and pid1 in the low; for example, 0x0102 and
  // 0x3456 give 0x01023456. A zero transport falls back to the device's own pid.
  if (transport != 0) {
    model = static_cast<unsigned>(transport) << 16 | static_cast<unsigned>(pid1);
  } else {
    std::shared_ptr<IDevice> dev = device();
    // The feature only holds a weak pointer, so the device may already be gone.
    if (!dev) {
      set_last_error(ErrorCode::DeviceRemoved);
      return false;
    }
    model = dev->pid();
  }
  *modelId = model;
  xLog(kTag, LOG_INFO, "dovod::Feature0003FirmwareInfo::GetModelId", "Feature0003FirmwareInfo::GetModelId(*model = %x)",
       model);
  return true;
}

bool Feature0003FirmwareInfo::GetExtendedModelId(int* extendedModelId, int cacheable) {
  int extended = 0;
  if (!GetEntityCount(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &extended, cacheable)) return false;
  if (extendedModelId) *extendedModelId = extended;
  xLog(kTag, LOG_INFO, "dovod::Feature0003FirmwareInfo::GetExtendedModelId",
       "Feature0003FirmwareInfo::GetExtendedModelId(*extendedModelId = %x)", extended);
  return true;
}

}  // namespace dovod
