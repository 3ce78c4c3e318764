/*
 * Lists the devices the dovod library sees and fills one DeviceSummary for each. SurveyDevices
 * turns on the buses and numbers the devices from 1 in the library's order. It links each paired
 * device to its receiver's index and, when `ask` is set, reads firmware entities and a name from
 * each connected device that is not a receiver. FindDevice picks one summary by index or path, and
 * ReadFeatures asks that device's feature set for its features. A feature the device lacks leaves
 * the summary's defaults.
 */
#include "app/ctl/DeviceSurvey.h"

#include <algorithm>

#include "dovod/CDovod.h"
#include "dovod/IFeature.h"
#include "dovod/IFeature0001FeatureSet.h"
#include "dovod/IFeature0003FirmwareInfo.h"
#include "dovod/IFeature0005DeviceNameType.h"
#include "dovod/IReceiver.h"
#include "dovod/LastError.h"
#include "dovod/MakerValues.h"
#include "dovod/PrintableText.h"

namespace vorn::ctl {
namespace {

constexpr int kFeatureSetFeature = 0x0001;
constexpr int kFirmwareInfoFeature = 0x0003;
constexpr int kNameFeature = 0x0005;

// Null both when the device lacks the feature and when it is not of interface I; callers treat
// either as not available.
template <class I>
std::shared_ptr<I> FeatureOf(const std::shared_ptr<dovod::IDevice>& device, int id) {
  return std::dynamic_pointer_cast<I>(device->feature_by_id(id));
}

// Bus types 0 and 1 are named; every other value is reported as "bluetooth".
const char* TransportName(int bus_type) {
  switch (bus_type) {
    case 0: return "direct";
    case 1: return "receiver";
    default: return "bluetooth";
  }
}

void ReadFirmware(DeviceSummary& summary) {
  auto info = FeatureOf<dovod::IFeature0003FirmwareInfo>(summary.device, kFirmwareInfoFeature);
  if (!info) return;
  int count = 0;
  // If the count cannot be read, firmware stays empty and mode stays "unknown".
  if (!info->GetEntityCount(&count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1)) return;
  // Holds the type of the first entity flagged running, or -1 when none is. Entities whose info
  // cannot be read are skipped but keep their numbers, so `entity` values may have gaps.
  int running_type = -1;
  for (int entity = 0; entity < count; ++entity) {
    FirmwareEntity e;
    e.entity = entity;
    int rdnf = 0;
    if (!info->GetFwInfo(entity, &e.type, &e.prefix, &e.version, &e.build, &rdnf, nullptr, 1)) continue;
    e.running = (rdnf & dovod::IFeature0003FirmwareInfo::kRdnfRunning) != 0;
    if (e.running && running_type < 0) running_type = e.type;
    summary.firmware.push_back(std::move(e));
  }
  if (running_type == dovod::IFeature0003FirmwareInfo::kFwTypeApplication) {
    summary.mode = "application";
  } else if (running_type == dovod::IFeature0003FirmwareInfo::kFwTypeBootloader) {
    summary.mode = "bootloader";
  }
  // Only an application (0) or bootloader (1) entity gets a formatted version; otherwise
  // firmware_version stays empty.
  if (running_type == 0 || running_type == 1) {
    std::string text;
    if (info->GetFwFormattedVersionOf(running_type, &text, nullptr, nullptr, nullptr)) summary.firmware_version = text;
  }
}

}  // namespace

bool SurveyDevices(std::vector<DeviceSummary>& devices, std::string& error, bool ask) {
  dovod::CDovod& library = dovod::CDovod::instance();
  // Both buses are on before devices() is called, so the list covers direct devices and those
  // behind receivers.
  library.config_set(dovod::IDeviceManager::usb_active, true);
  library.config_set(dovod::IDeviceManager::tandem_active, true);
  const std::vector<std::shared_ptr<dovod::IDevice>> found = library.devices();
  // An empty list alone is not a failure: with no devices and no error code, the survey answers
  // true with nothing in it.
  if (found.empty() && dovod::last_error().code != dovod::ErrorCode::None) {
    error = "the device buses could not start (error " + std::to_string(dovod::to_int(dovod::last_error().code)) + ")";
    return false;
  }
  devices.clear();
  for (const std::shared_ptr<dovod::IDevice>& device : found) {
    DeviceSummary summary;
    // Position plus one, so the first device is 1; FindDevice and the receiver links rely on this
    // numbering.
    summary.index = static_cast<int>(devices.size()) + 1;
    summary.device = device;
    summary.path = device->name();
    summary.transport = TransportName(device->bus_type());
    // A fixed constant, not read from the device.
    summary.vendor_id = dovod::maker::kVendorId;
    summary.product_id = device->pid();
    summary.product_name = device->product_name();
    summary.is_receiver = std::dynamic_pointer_cast<dovod::IReceiver>(device) != nullptr;
    summary.slot = device->device_index();
    summary.mode = "unknown";
    summary.connected = device->connected();
    devices.push_back(std::move(summary));
  }
  // A second pass, because a paired device may come before its receiver and every summary must
  // exist before links are set.
  for (DeviceSummary& summary : devices) {
    if (summary.is_receiver) {
      // Each summary whose device the receiver reports on its bus gets this receiver's index; the
      // receiver itself is asked nothing more.
      for (const std::shared_ptr<dovod::IDevice>& paired : library.devices_on_bus(summary.device)) {
        for (DeviceSummary& other : devices) {
          if (other.device == paired) other.receiver = summary.index;
        }
      }
      continue;
    }
    // A device that is not connected would only make every question wait for its timeouts.
    if (!ask || !summary.connected) continue;
    ReadFirmware(summary);
    if (auto name = FeatureOf<dovod::IFeature0005DeviceNameType>(summary.device, kNameFeature)) {
      std::string text;
      if (name->GetDeviceName(&text)) summary.name = text;
    }
  }
  return true;
}

// Up to six digits is read as an index, which keeps stoi in range; "007" selects index 7. Any
// other text must equal the path raw or in printable form.
const DeviceSummary* FindDevice(const std::vector<DeviceSummary>& devices, const std::string& selector) {
  const bool digits = !selector.empty() && selector.size() <= 6 &&
                      std::all_of(selector.begin(), selector.end(), [](char c) { return c >= '0' && c <= '9'; });
  for (const DeviceSummary& summary : devices) {
    if (digits ? std::stoi(selector) == summary.index
               : selector == summary.path || selector == dovod::printable_text(summary.path)) {
      return &summary;
    }
  }
  return nullptr;
}

// The list is cleared first, so false leaves it empty. Indices 0 through count, inclusive, are
// asked, and an entry that cannot be read is left out.
bool ReadFeatures(const DeviceSummary& device, std::vector<FeatureEntry>& features) {
  features.clear();
  if (!device.connected) return false;
  auto set = FeatureOf<dovod::IFeature0001FeatureSet>(device.device, kFeatureSetFeature);
  if (!set) return false;
  int count = 0;
  if (!set->GetCount(&count)) return false;
  for (int index = 0; index <= count; ++index) {
    FeatureEntry entry;
    entry.index = index;
    if (!set->GetFeatureID(index, &entry.id, &entry.engineering, &entry.hidden, &entry.obsolete, &entry.version)) {
      continue;
    }
    features.push_back(entry);
  }
  return true;
}

}  // namespace vorn::ctl
