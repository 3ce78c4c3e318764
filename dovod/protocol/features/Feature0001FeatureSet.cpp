/*
 * Implements the feature-set feature: reading how many features the device lists and, for each
 * index, which feature id sits there with its flags and version. Both commands are sent as
 * cacheable.
 */
#include "protocol/features/Feature0001FeatureSet.h"

#include "dovod/LastError.h"
#include "dovod/xLog.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(0001, Feature0001FeatureSet)

Feature0001FeatureSet::Feature0001FeatureSet(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature0001FeatureSet::GetCount(int* count) {
  Bytes reply;
  if (!sendFeatureCommand(kGetCount, {}, reply, kCacheable)) return false;
  // An empty reply has no count byte to read, so it fails instead of reporting zero.
  if (reply.empty()) {
    set_last_error(ErrorCode::CommandResponseTooShort);
    return false;
  }
  if (count) *count = reply[0];
  xLog(kTag, LOG_INFO, "dovod::Feature0001FeatureSet::GetCount", "Feature0001FeatureSet::GetCount(* count = %d)",
       reply[0]);
  return true;
}

bool Feature0001FeatureSet::GetFeatureID(int featureIndex, int* featureId, bool* engineeringHidden, bool* swHidden,
                                         bool* obsolete, int* version) {
  Bytes reply;
  if (!sendFeatureCommand(kGetFeatureID, {static_cast<Byte>(featureIndex)}, reply, kCacheable)) return false;
  // Short replies are padded with zeros, so missing fields read as id 0, no flags and version 0.
  reply.resize(4, 0);
  // The id is big-endian: reply bytes 0x19, 0x82 give 0x1982.
  const int id = reply[0] * 256 + reply[1];
  // Uses the same flag bits as the root feature's GetFeature: 0x80 obsolete, 0x40 software hidden,
  // 0x20 engineering.
  const bool is_obsolete = (reply[2] & 0x80) != 0;
  const bool is_hidden = (reply[2] & 0x40) != 0;
  const bool is_engineering = (reply[2] & 0x20) != 0;
  const int feature_version = reply[3];
  if (featureId) *featureId = id;
  if (engineeringHidden) *engineeringHidden = is_engineering;
  if (swHidden) *swHidden = is_hidden;
  if (obsolete) *obsolete = is_obsolete;
  if (version) *version = feature_version;
  xLog(kTag, LOG_INFO, "dovod::Feature0001FeatureSet::GetFeatureID",
       "Feature0001FeatureSet::GetFeatureID(featureIndex = %d, *featureID = 0x%08x, *engineeringHidden = %d, "
       "*swHidden = %d, *obsolete = %d, *version = %d)",
       featureIndex, id, is_engineering, is_hidden, is_obsolete, feature_version);
  return true;
}

}  // namespace dovod
