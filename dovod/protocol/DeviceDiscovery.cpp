// Feature discovery and the firmware identity: the root feature, features looked up one by one or
// all at once, and the check that the firmware has not changed under the cached replies.

#include "dovod/IFeature0000Root.h"
#include "dovod/IFeature0001FeatureSet.h"
#include "dovod/IFeature0003FirmwareInfo.h"
#include "dovod/LastError.h"
#include "protocol/Device.h"
#include "protocol/DeviceLog.h"
#include "protocol/Feature.h"
#include "protocol/FeatureRegistry.h"
#include "protocol/features/FeatureCatalogue.h"

namespace dovod {
namespace {

// Feature ids looked up by id through the root feature.
constexpr int kRootId = 0x0000;
constexpr int kFeatureSetId = 0x0001;
constexpr int kFirmwareInfoId = 0x0003;
constexpr int kWirelessStatusId = 0x1D4B;

}  // namespace

bool Device::retry_load_feature_root() {
  DEV_LOG(LOG_INFO, "retry_load_feature_root", "Device::retry_load_feature_root");
  return load_feature_root(true);
}

// root_state_ holds 0 when unknown, 1 after the device was found not to speak VXP 2.0 (a cached
// negative), and 2 once the root is loaded. A retry clears it so the device is asked again.
bool Device::load_feature_root(bool retry) {
  if (retry) {
    DEV_LOG(LOG_INFO, "load_feature_root", "Device::load_feature_root - retry was requested");
    root_state_ = 0;
  }
  if (root_state_ == 2) {
    DEV_LOG(LOG_DEBUG, "load_feature_root", "Device::load_feature_root - using previous true result (feature already loaded)");
    return true;
  }
  if (root_state_ == 1) {
    DEV_LOG(LOG_DEBUG, "load_feature_root", "Device::load_feature_root - using previous false result (NotVxp20)");
    set_last_error(ErrorCode::NotVxp20);
    return false;
  }
  DEV_LOG(LOG_INFO, "load_feature_root", "Device::load_feature_root enter");
  std::shared_ptr<Feature> root = FeatureRegistry::instance().create_feature(kRootId, 0, weak_from_this());
  if (!root) {
    DEV_LOG(LOG_ERROR, "load_feature_root", "cannot create root feature");
    DEV_LOG(LOG_ERROR, "load_feature_root", "Device::load_feature_root exit (false, cannot create root feature)");
    set_last_error(ErrorCode::NotPresent);
    return false;
  }
  auto root_interface = std::dynamic_pointer_cast<IFeature0000Root>(root);
  if (!root_interface) {
    DEV_LOG(LOG_ERROR, "load_feature_root", "load_feature_root cannot cast root feature");
    DEV_LOG(LOG_ERROR, "load_feature_root", "Device::load_feature_root exit (false, cannot cast root feature)");
    set_last_error(ErrorCode::Mismatch, 0, "cannot cast feature to proper type");
    return false;
  }
  Byte protocol = 0;
  int targetsw = 0;
  if (!root_interface->TargetSw(&protocol, &targetsw)) {
    // Only an unknown-sub-id error records the device as not VXP 2.0. Any other error leaves
    // root_state_ at 0, so the next call queries the root again.
    if (last_error().code == ErrorCode::Vxp10ErrorUnknownSubId) {
      root_state_ = 1;
      set_last_error(ErrorCode::NotVxp20, last_error().system_error);
      DEV_LOG(LOG_WARNING, "load_feature_root", "Device::load_feature_root exit (false, not VXP 2.0 device)");
    } else {
      DEV_LOG(LOG_WARNING, "load_feature_root", "Device::load_feature_root exit (false, error)");
    }
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(features_mutex_);
    features_[0] = root;
  }
  root_state_ = 2;
  DEV_LOG(LOG_INFO, "load_feature_root", "Device::load_feature_root success, now need a ping");
  // A ping is requested once the root has answered; the firmware identity is read next.
  engine_.request_ping();
  // If this fails, root_state_ stays 2 while no identity is stored. do_fwcheck handles that case
  // through identity_unread.
  if (!load_fwinfo(false)) {
    DEV_LOG(LOG_WARNING, "load_feature_root", "load_feature_root failing (load_fwinfo failed)");
    return false;
  }
  // Only bus type 1 subscribes to the wireless status feature.
  if (bus_type() == 1) subscribe_wireless_status();
  DEV_LOG(LOG_INFO, "load_feature_root", "Device::load_feature_root exit (true, success)");
  return true;
}

void Device::subscribe_wireless_status() {
  std::shared_ptr<IFeature> feature = feature_by_id(kWirelessStatusId);
  bool subscribed = false;
  if (feature) {
    std::lock_guard<std::recursive_mutex> lock(hw_mutex_);
    subscribed = Subscriber<IFeature1D4BWirelessStatus::Report>::subscribe(feature, RunLoop);
  }
  DEV_LOG(LOG_INFO, "load_feature_root", "Device::load_feature_root subscribing to 1d4b, ret=%d", subscribed ? 1 : 0);
}

// Asks the root for the table index of the feature id. Index 0 belongs to the root and anything
// above 0xFF does not fit the byte key, so both are reported as NotPresent.
std::shared_ptr<IFeature> Device::load_feature(int id) {
  DEV_LOG(LOG_DEBUG, "load_feature", "Device::load_feature(0x%04x)", id);
  if (!load_feature_root(false)) return nullptr;
  auto root = feature_at(0);
  if (id == kRootId) return root;
  auto root_interface = std::dynamic_pointer_cast<IFeature0000Root>(root);
  if (!root_interface) {
    set_last_error(ErrorCode::NotPresent);
    return nullptr;
  }
  int index = 0;
  bool obsolete = false;
  bool hidden = false;
  bool engineering = false;
  int version = 0;
  if (!root_interface->GetFeature(id, &index, &obsolete, &hidden, &engineering, &version, 1)) return nullptr;
  if (index <= 0 || index > 0xFF) {
    set_last_error(ErrorCode::NotPresent);
    return nullptr;
  }
  std::shared_ptr<Feature> feature =
      FeatureRegistry::instance().create_feature(id, static_cast<Byte>(index), weak_from_this());
  if (!feature) {
    set_last_error(ErrorCode::NotPresent);
    return nullptr;
  }
  feature->set_table_entry(obsolete, hidden, engineering, version);
  std::lock_guard<std::mutex> lock(features_mutex_);
  // Two threads may have asked at once: everyone gets the object stored first.
  auto [it, inserted] = features_.emplace(static_cast<Byte>(index), feature);
  // An existing slot holding a different feature id is stale and is replaced. A slot with the same
  // id keeps the object already handed out.
  if (!inserted && it->second->feature_id() != id) it->second = feature;
  return it->second;
}

// Scans the loaded features by id. The root at index 0 is returned only while root_state_ is 2.
// After forget, that case goes through load_feature, which queries the root again. Once every
// feature is loaded, an id not in the map is NotPresent without asking the device.
std::shared_ptr<IFeature> Device::feature_by_id(int id) {
  DEV_LOG(LOG_DEBUG, "feature_by_id", "Device::feature_by_id(0x%04x)", id);
  {
    std::lock_guard<std::mutex> lock(features_mutex_);
    for (const auto& [index, feature] : features_) {
      if (feature->feature_id() == id && (index != 0 || root_state_ == 2)) return feature;
    }
  }
  if (all_features_loaded_) {
    set_last_error(ErrorCode::NotPresent);
    return nullptr;
  }
  return load_feature(id);
}

// Fills the table from the feature-set feature. Enumeration starts at index 2 and includes count,
// capped at 0xFF. A failure partway leaves the entries already made and all_features_loaded_
// unset, so a later call starts over.
bool Device::load_features() {
  DEV_LOG(LOG_DEBUG, "load_features", "Device::load_features()");
  if (!load_feature_root(false)) {
    DEV_LOG(LOG_WARNING, "load_features", "Device::load_features fail (load_feature_root fail)");
    return false;
  }
  if (all_features_loaded_) {
    DEV_LOG(LOG_DEBUG, "load_features", "Device::load_features success (all_features_loaded)");
    return true;
  }
  auto feature_set = std::dynamic_pointer_cast<IFeature0001FeatureSet>(feature_by_id(kFeatureSetId));
  if (!feature_set) {
    DEV_LOG(LOG_WARNING, "load_features", "Device::load_features fail (no IFeature0001FeatureSet)");
    return false;
  }
  int count = 0;
  if (!feature_set->GetCount(&count)) {
    DEV_LOG(LOG_WARNING, "load_features", "Device::load_features fail (no featureSet->GetCount)");
    return false;
  }
  for (int index = 2; index <= count && index <= 0xFF; ++index) {
    int id = 0;
    bool engineering = false;
    bool hidden = false;
    bool obsolete = false;
    int version = 0;
    if (!feature_set->GetFeatureID(index, &id, &engineering, &hidden, &obsolete, &version)) {
      DEV_LOG(LOG_WARNING, "load_features", "Device::load_features fail (no featureSet->GetFeatureID %d)", index);
      return false;
    }
    std::lock_guard<std::mutex> lock(features_mutex_);
    auto& slot = features_[static_cast<Byte>(index)];
    // A slot whose id is unchanged keeps its object, so features already handed out stay in the
    // table.
    if (slot && slot->feature_id() == id) continue;
    slot = FeatureRegistry::instance().create_feature(id, static_cast<Byte>(index), weak_from_this());
    slot->set_table_entry(obsolete, hidden, engineering, version);
  }
  all_features_loaded_ = true;
  if (bus_type() == 1) subscribe_wireless_status();
  std::size_t loaded;
  {
    std::lock_guard<std::mutex> lock(features_mutex_);
    loaded = features_.size();
  }
  DEV_LOG(LOG_INFO, "load_features", "Device::load_features success (%d features)", static_cast<int>(loaded));
  return true;
}

// Returns a copy taken under the lock, so callers can walk it while features change.
std::vector<std::shared_ptr<IFeature>> Device::features() {
  DEV_LOG(LOG_DEBUG, "features", "Device::features");
  std::lock_guard<std::mutex> lock(features_mutex_);
  std::vector<std::shared_ptr<IFeature>> result;
  result.reserve(features_.size());
  for (const auto& [index, feature] : features_) result.push_back(feature);
  return result;
}

// Returns "prefix version.build type N entity E", the text "NotPresent", or an empty string on
// error. For example, prefix "X", version "1", build "2", type 0 and entity 1 give "X 1.2 type 0
// entity 1".
std::string Device::read_fwinfo(bool cached) {
  DEV_LOG(LOG_DEBUG, "read_fwinfo", "read_fwinfo enter, cached=%d", cached ? 1 : 0);
  std::shared_ptr<IFeature> feature = feature_by_id(kFirmwareInfoId);
  auto info = std::dynamic_pointer_cast<IFeature0003FirmwareInfo>(feature);
  if (!info) {
    // A feature that exists but has the wrong type, or a NotPresent lookup, yields the non-empty
    // text "NotPresent", which callers store and compare like any identity.
    if (feature || last_error().code == ErrorCode::NotPresent) {
      DEV_LOG(LOG_INFO, "read_fwinfo", "read_fwinfo returning NotPresent");
      return "NotPresent";
    }
    // Marks that the lookup itself failed, which do_fwcheck uses to pick its log message.
    fwinfo_load_failed_ = true;
    DEV_LOG(LOG_WARNING, "read_fwinfo", "read_fwinfo returning error=%d", to_int(last_error().code));
    return {};
  }
  // The cached flag becomes 1 or 0 in the last argument of each firmware-info call.
  const int cacheable = cached ? 1 : 0;
  int count = 0;
  if (!info->GetEntityCount(&count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, cacheable)) {
    DEV_LOG(LOG_WARNING, "read_fwinfo", "read_fwinfo returning error=%d", to_int(last_error().code));
    return {};
  }
  int entity;
  {
    std::lock_guard<std::mutex> lock(fwinfo_mutex_);
    entity = fwinfo_entity_;
  }
  int fw_type = 0;
  std::string prefix;
  std::string version;
  std::string build;
  int rdnf = 0;
  bool have = false;
  // A remembered entity still in range is read directly. Otherwise the first entity flagged as
  // running is used, and entity 0 if none is flagged. A read error during the scan returns empty.
  if (entity >= 0 && entity < count) {
    have = info->GetFwInfo(entity, &fw_type, &prefix, &version, &build, &rdnf, nullptr, cacheable);
  } else {
    for (int candidate = 0; candidate < count && !have; ++candidate) {
      if (!info->GetFwInfo(candidate, &fw_type, &prefix, &version, &build, &rdnf, nullptr, cacheable)) {
        DEV_LOG(LOG_WARNING, "read_fwinfo", "read_fwinfo returning error=%d", to_int(last_error().code));
        return {};
      }
      if (rdnf & IFeature0003FirmwareInfo::kRdnfRunning) {
        entity = candidate;
        have = true;
      }
    }
    if (!have) {
      entity = 0;
      have = info->GetFwInfo(entity, &fw_type, &prefix, &version, &build, &rdnf, nullptr, cacheable);
    }
  }
  if (!have) {
    DEV_LOG(LOG_WARNING, "read_fwinfo", "read_fwinfo returning error=%d", to_int(last_error().code));
    return {};
  }
  {
    std::lock_guard<std::mutex> lock(fwinfo_mutex_);
    fwinfo_entity_ = entity;
  }
  const std::string text = prefix + " " + version + "." + build + " type " + std::to_string(fw_type) + " entity " +
                           std::to_string(entity);
  DEV_LOG(LOG_DEBUG, "read_fwinfo", "read_fwinfo returning %s", text.c_str());
  return text;
}

// Does nothing once an identity is stored. Otherwise it reads the identity, possibly from cached
// replies, stores it, and checks it against the device while connected.
bool Device::load_fwinfo(bool force_check) {
  if (!fwinfo().empty()) return true;
  const std::string text = read_fwinfo(true);
  if (text.empty()) return false;
  set_fwinfo(text);
  if (force_check) engine_.request_firmware_check();
  if (!connected() || do_fwcheck()) return true;
  DEV_LOG(LOG_WARNING, "load_fwinfo", "load_fwinfo failing (do_fwcheck failed)");
  return false;
}

// Compares the stored identity with one read without the cache. A mismatch drops every feature
// except the root, clears the identity and the reply cache, and notifies Connect subscribers.
bool Device::do_fwcheck() {
  DEV_LOG(LOG_DEBUG, "do_fwcheck", "do_fwcheck entry");
  std::string known = fwinfo();
  // A root that answered while the firmware identity did not (a fault cut the first discovery short)
  // leaves cached replies with nothing to be checked against: the identity they would give is taken
  // as the known one and checked against the device like any other.
  const bool identity_unread = known.empty() && root_state_ == 2;
  if (known.empty() && !identity_unread) {
    DEV_LOG(LOG_DEBUG, "do_fwcheck", "do_fwcheck exit, true, skipping check due to initial fwinfo not read yet");
    return true;
  }
  // The exchange returns the previous value, so a call made while a check is already running
  // returns true at once.
  if (fwcheck_running_.exchange(true)) {
    DEV_LOG(LOG_DEBUG, "do_fwcheck", "do_fwcheck exit, true, skipping check due to being recursively called");
    return true;
  }
  fwinfo_load_failed_ = false;
  if (identity_unread) {
    known = read_fwinfo(true);
    if (!known.empty()) set_fwinfo(known);
  }
  // If the identity could not be read at all, current stays empty and the check fails as a read
  // error.
  const std::string current = known.empty() ? std::string{} : read_fwinfo(false);
  if (current.empty()) {
    const LastError failure = last_error();
    DEV_LOG(LOG_WARNING, "do_fwcheck", "do_fwcheck error reading fw info, err=%d", to_int(failure.code));
    if (fwinfo_load_failed_) {
      DEV_LOG(LOG_WARNING, "do_fwcheck", "do_fwcheck exit, false, error loading 0x0003 feature, err=%d", to_int(failure.code));
    } else {
      DEV_LOG(LOG_WARNING, "do_fwcheck", "do_fwcheck exit, false, error reading fw info, err=%d", to_int(failure.code));
    }
    fwcheck_running_ = false;
    set_last_error(failure.code, failure.system_error, failure.message);
    return false;
  }
  // The engine is told the check passed before the running flag is cleared and the identities are
  // compared.
  engine_.firmware_checked();
  fwcheck_running_ = false;
  if (current == known) {
    DEV_LOG(LOG_DEBUG, "do_fwcheck", "do_fwcheck exit, true, fw version matched (%s)", current.c_str());
    return true;
  }
  forget();
  set_fwinfo({});
  engine_.mark_cache_dirty();
  std::shared_ptr<IDevice> self = shared_from_this();
  Producer<IDevice::Connect>::produce([self](IDevice::Connect* s) { s->onFirmwareChanged(self); },
                                      "Device::Connect::onFirmwareChanged");
  DEV_LOG(LOG_WARNING, "do_fwcheck", "do_fwcheck exit, false, FwVersionChanged (old=%s new=%s)", known.c_str(),
          current.c_str());
  set_last_error(ErrorCode::FwVersionChanged);
  return false;
}

// Keeps only the root entry. Dropped features are unsubscribed after features_mutex_ is released,
// under hw_mutex_. root_state_ returns to 0 so the root is queried again, and subscribers hear of
// a config change only if something was configured.
void Device::forget() {
  DEV_LOG(LOG_INFO, "forget", "Device::forget() enter");
  std::vector<std::shared_ptr<Feature>> dropped;
  {
    std::lock_guard<std::mutex> lock(features_mutex_);
    for (auto it = features_.begin(); it != features_.end();) {
      if (it->first == 0) {
        ++it;
        continue;
      }
      dropped.push_back(it->second);
      it = features_.erase(it);
    }
  }
  {
    std::lock_guard<std::recursive_mutex> lock(hw_mutex_);
    for (const auto& feature : dropped) Subscriber<IFeature1D4BWirelessStatus::Report>::unsubscribe(feature);
  }
  root_state_ = 0;
  all_features_loaded_ = false;
  bool had_configured;
  {
    std::lock_guard<std::mutex> lock(config_mutex_);
    had_configured = !configured_features_.empty();
    configured_features_.clear();
    pending_changes_.clear();
  }
  if (had_configured) {
    Producer<IDevice::ConfigChange>::produce([](IDevice::ConfigChange* s) { s->onConfigChange(); },
                                             "Device::Report::onConfigChange");
  }
  engine_.clear_cache();
  DEV_LOG(LOG_INFO, "forget", "Device::forget() exit");
}

}  // namespace dovod
