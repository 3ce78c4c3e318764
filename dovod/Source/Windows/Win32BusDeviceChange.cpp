// What the bus makes of the window's device-change messages.

#include <windows.h>
// clang-format off
#include <dbt.h>
// clang-format on

#include <exception>

#include "Source/Windows/PathText.h"
#include "Source/Windows/Win32Bus.h"
#include "dovod/xLog.h"

namespace dovod {
namespace {

constexpr const char* kTag = "Win32Bus";
constexpr const char* kFn = "dovod::Win32Bus::processDeviceChange";

// Names only the five device events handled below; any other event is logged by its number.
const char* event_name(WPARAM event) {
  switch (event) {
    case DBT_DEVICEARRIVAL: return "DBT_DEVICEARRIVAL";
    case DBT_DEVICEQUERYREMOVE: return "DBT_DEVICEQUERYREMOVE";
    case DBT_DEVICEQUERYREMOVEFAILED: return "DBT_DEVICEQUERYREMOVEFAILED";
    case DBT_DEVICEREMOVEPENDING: return "DBT_DEVICEREMOVEPENDING";
    case DBT_DEVICEREMOVECOMPLETE: return "DBT_DEVICEREMOVECOMPLETE";
    default: return nullptr;
  }
}

}  // namespace

void Win32Bus::processDeviceChange(WPARAM event, LPARAM data) {
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
  if (const char* name = event_name(event)) {
    xLog(kTag, LOG_DEBUG, kFn, "Win32Bus::processDeviceChange %s", name);
  } else {
    xLog(kTag, LOG_DEBUG, kFn, "Win32Bus::processDeviceChange DBT=%d", static_cast<int>(event));
  }
  // A null data pointer skips this bus's own handling, but the event still goes to the other
  // buses, which receive the null header.
  if (header) {
    switch (event) {
      // A failed query-remove means the device stays, so it is announced as arriving again after
      // the onUnplug that DBT_DEVICEQUERYREMOVE already produced.
      case DBT_DEVICEARRIVAL:
      case DBT_DEVICEQUERYREMOVEFAILED:
        device_arrived(header);
        break;
      // Removal is announced at the query and again at the later notices, so subscribers can get
      // more than one onUnplug for a single removal.
      case DBT_DEVICEQUERYREMOVE:
      case DBT_DEVICEREMOVEPENDING:
      case DBT_DEVICEREMOVECOMPLETE:
        device_left(header);
        break;
      default:
        break;
    }
  }
  forward_to_other_busses(static_cast<unsigned>(event), header);
}

std::string Win32Bus::hid_interface_path(const DEV_BROADCAST_HDR* header) const {
  return interface_path_of(header, hid_class_);
}

void Win32Bus::device_arrived(const DEV_BROADCAST_HDR* header) {
  // Only interface records carry a path; handle records and other types are logged and ignored on
  // arrival.
  if (header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) {
    xLog(kTag, LOG_DEBUG, kFn, "Win32Bus::processDeviceChange arrive type=%lu", header->dbch_devicetype);
    return;
  }
  const std::string path = hid_interface_path(header);
  if (path.empty()) return;
  xLog(kTag, LOG_INFO, kFn, "-hid- arrive HID interface, path=%s", path.c_str());
  // The path is logged even when no manager remains, but then no device object is made and no
  // event is produced.
  if (!manager_alive()) return;
  auto device = make_device(path, 0);
  produce([device](IHardwareBus::PlugUnplug* s) { s->onPlug(device); }, "Win32Bus::PlugUnplug::onPlug");
}

void Win32Bus::device_left(const DEV_BROADCAST_HDR* header) {
  // Handle records come from the registrations made for opened devices; they close the tracked
  // handle and produce no event.
  if (header->dbch_devicetype == DBT_DEVTYP_HANDLE) {
    const auto* watched = reinterpret_cast<const DEV_BROADCAST_HANDLE*>(header);
    xLog(kTag, LOG_INFO, kFn, "-hid- remove type=DBT_DEVTYP_HANDLE, handle=%p", watched->dbch_handle);
    // Windows removes the device only once every handle to it is closed.
    closeTrackedHandle(watched->dbch_hdevnotify, watched->dbch_handle);
    return;
  }
  if (header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) {
    xLog(kTag, LOG_DEBUG, kFn, "Win32Bus::processDeviceChange remove type=%lu", header->dbch_devicetype);
    return;
  }
  const std::string path = hid_interface_path(header);
  if (path.empty()) return;
  xLog(kTag, LOG_INFO, kFn, "-hid- remove HID interface, path=%s", path.c_str());
  if (!manager_alive()) return;
  auto departed = make_device(path, 0);
  produce([departed](IHardwareBus::PlugUnplug* s) { s->onUnplug(departed); }, "Win32Bus::PlugUnplug::onUnplug");
}

// Bluetooth buses hear each message before secondary buses. An exception from one bus is logged
// and the remaining buses still run, so a single failure cannot stop the others or leave the
// window thread.
void Win32Bus::forward_to_other_busses(unsigned event, const DEV_BROADCAST_HDR* header) {
  for (const auto& bus : bluetooth_busses_) {
    try {
      bus->process_wm_devicechange(event, header);
    } catch (...) {
      xLog(kTag, LOG_ERROR, kFn, "Win32Bus WM_DEVICECHANGE secondary_busses exception");
    }
  }
  for (const auto& bus : secondary_busses_) {
    try {
      bus->process_wm_devicechange(event, header);
    } catch (...) {
      xLog(kTag, LOG_ERROR, kFn, "Win32Bus WM_DEVICECHANGE secondary_busses exception");
    }
  }
}

}  // namespace dovod
