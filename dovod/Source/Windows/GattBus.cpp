/*
 * Lists and follows the device interfaces of the maker's GATT service through the HID bus's
 * window. lazyStart, reached from a subscription or from devices, borrows the window and system
 * object and registers the service's interface class; a non-null system_ is what marks the bus
 * started, so find_interfaces and produce_plug do nothing before it. devices lists the interface
 * paths, opens each fresh GattDevice once to see that it answers and closes it again.
 * Device-change messages on the window thread become onPlug and onUnplug with fresh, unopened
 * devices; verify_device_exists lists again and announces a lost path on the caller's thread.
 */
#include "Source/Windows/GattBus.h"

#include <algorithm>
#include <cstddef>

#include "Source/Windows/DeviceInfoList.h"
#include "Source/Windows/DovodException.h"
#include "Source/Windows/GattDevice.h"
#include "Source/Windows/GattUuid.h"
#include "Source/Windows/PathText.h"
#include "Source/Windows/Win32Bus.h"
#include "dovod/LastError.h"
#include "dovod/xLog.h"

namespace dovod {
namespace {

constexpr const char* kTag = "GattBus";

}  // namespace

// The class is derived once from the maker's service UUID and used for listing, for the
// registration and for matching message paths.
GattBus::GattBus(const std::shared_ptr<Win32Bus>& hid_bus)
    : hid_bus_(hid_bus), service_class_(gatt::to_guid(maker::kGattServiceUuid)) {}

GattBus::~GattBus() {
  // Without its HID bus the window is gone, and with it every registration it held.
  if (!interface_notification_) return;
  if (auto hid = hid_bus_.lock()) hid->unregisterInterfaceNotification(interface_notification_);
}

void GattBus::lazyStart() {
  // The window thread takes only the state lock, never this one: it may be busy with a message
  // while the registration below waits for the window.
  std::lock_guard<std::mutex> start(start_mutex_);
  // started() turns true once system_ is stored below, so later callers return here, also when the
  // registration failed; register_interface_watch can be called on its own for that.
  if (started()) return;
  auto hid = hid_bus_.lock();
  if (!hid) throw DovodException("no HID bus", ErrorCode::NotAvailable, 0);
  HWND window = nullptr;
  std::shared_ptr<IWin32System> system;
  try {
    // Fills the window and system object; its exception is logged and rethrown unchanged to the
    // caller.
    hid->lazyStart(&window, &system);
  } catch (const DovodException& e) {
    xLog(kTag, LOG_ERROR, "dovod::GattBus::lazyStart", "Win32Bus::lazyStart exception, code=%d %s", to_int(e.code()),
         e.what());
    throw;
  }
  {
    // Stored under state_mutex_, which the window thread takes through started(), before the
    // registration so that a message arriving right after it finds the bus started.
    std::lock_guard<std::mutex> lock(state_mutex_);
    window_ = window;
    system_ = std::move(system);
  }
  register_interface_watch();
}

void GattBus::register_interface_watch() {
  auto hid = hid_bus_.lock();
  // A second call never registers twice. A failed registration is only logged: the bus still lists
  // devices but hears of no interface changes.
  if (!hid || interface_notification_) return;
  interface_notification_ = hid->registerInterfaceNotification(service_class_);
  if (!interface_notification_) {
    xLog(kTag, LOG_ERROR, "dovod::GattBus::register_interface_watch", "RegisterDeviceNotification gatt failed, err=%lu",
         last_error().system_error);
  }
}

bool GattBus::on_subscribe(Subscriber<IHardwareBus::PlugUnplug>*) {
  try {
    // A start that fails is stored as LastError and the subscription answered with false.
    lazyStart();
  } catch (const DovodException& e) {
    e.store_as_last_error();
    xLog(kTag, LOG_WARNING, "dovod::GattBus::on_subscribe", "GattBus::on_subscribe exception, code=%d",
         to_int(e.code()));
    return false;
  }
  return true;
}

std::shared_ptr<IWin32System> GattBus::system() {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return system_;
}

bool GattBus::started() { return system() != nullptr; }

std::shared_ptr<IHardwareDevice> GattBus::make_device(const std::string& path) {
  // Each call builds a new device that shares the HID bus and system object and holds this bus
  // weakly; nothing is opened here.
  return std::make_shared<GattDevice>(weak_from_this(), hid_bus_, system(), path);
}

std::vector<std::string> GattBus::find_interfaces() {
  static constexpr const char* kFn = "dovod::GattBus::find_interfaces";
  const std::shared_ptr<IWin32System> system = this->system();
  std::vector<std::string> paths;
  if (!system) return paths;
  HDEVINFO handle =
      system->SetupDiGetClassDevsW(&service_class_, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (handle == INVALID_HANDLE_VALUE) {
    xLog(kTag, LOG_WARNING, kFn, "Bluetooth - SetupDiGetClassDevs error %lu", GetLastError());
    return paths;
  }
  DeviceInfoList list(*system, handle);
  for (DWORD index = 0;; ++index) {
    SP_DEVICE_INTERFACE_DATA interface_data{};
    interface_data.cbSize = sizeof(interface_data);
    // The listing ends at the first index that fails, normally the one past the last interface.
    if (!system->SetupDiEnumDeviceInterfaces(list.get(), nullptr, &service_class_, index, &interface_data)) break;
    DWORD required = 0;
    // The first call, without a buffer, only asks the size: it is expected to fail with
    // ERROR_INSUFFICIENT_BUFFER and set required; any other failure skips this interface.
    if (!system->SetupDiGetDeviceInterfaceDetailW(list.get(), &interface_data, nullptr, 0, &required, nullptr) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      xLog(kTag, LOG_WARNING, kFn, "Bluetooth - SetupDiGetDeviceInterfaceDetail(getlength) error %lu", GetLastError());
      continue;
    }
    // Room for the record's fixed part and a terminated name, whatever size the probe answered.
    const std::size_t fixed = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    // For required 120 the buffer holds 122 bytes and 120 are offered below, so the zeroed wchar_t
    // past them terminates DevicePath even when the system fills all it was given.
    std::vector<std::byte> buffer(std::max<std::size_t>(required, fixed) + sizeof(wchar_t));
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
    // cbSize is the size of the fixed record, not of the buffer.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof(info);
    if (!system->SetupDiGetDeviceInterfaceDetailW(list.get(), &interface_data, detail,
                                                  static_cast<DWORD>(buffer.size() - sizeof(wchar_t)), nullptr,
                                                  &info)) {
      xLog(kTag, LOG_WARNING, kFn, "Bluetooth - SetupDiGetDeviceInterfaceDetail error %lu", GetLastError());
      continue;
    }
    paths.push_back(path_text(detail->DevicePath));
  }
  xLog(kTag, LOG_DEBUG, kFn, "Bluetooth - find_interfaces exit (found %d)", static_cast<int>(paths.size()));
  return paths;
}

std::vector<std::shared_ptr<IHardwareDevice>> GattBus::devices() {
  static constexpr const char* kFn = "dovod::GattBus::devices";
  std::vector<std::shared_ptr<IHardwareDevice>> found;
  try {
    // A failed start throws and ends in the catch below with an empty list.
    lazyStart();
    for (const std::string& path : find_interfaces()) {
      auto device = make_device(path);
      // Opening reads the GATT information and registers the handle; closing at once leaves the
      // listed devices unopened.
      if (!device->open()) {
        xLog(kTag, LOG_DEBUG, kFn, "GattBus::EnumerateInterfaces ignoring device it could not open: %s",
             path.c_str());
        continue;
      }
      device->close();
      xLog(kTag, LOG_DEBUG, kFn, "GattBus::EnumerateInterfaces adding device to list: %s", path.c_str());
      found.push_back(std::move(device));
    }
  } catch (const DovodException& e) {
    xLog(kTag, LOG_WARNING, kFn, "GattBus::devices exception, code=%d err=%lu %s", to_int(e.code()), e.system_error(),
         e.what());
    // Devices found before the exception are dropped too.
    found.clear();
  }
  // A device that could not be opened, or a computer without Bluetooth LE, is no failure of the
  // device manager's buses.
  if (found.empty()) clear_last_error();
  xLog(kTag, LOG_DEBUG, kFn, "GattBus::devices exit, returning %d devices", static_cast<int>(found.size()));
  return found;
}

void GattBus::process_wm_devicechange(unsigned event, const DEV_BROADCAST_HDR* header) {
  static constexpr const char* kFn = "dovod::GattBus::process_wm_devicechange";
  if (!header) {
    xLog(kTag, LOG_DEBUG, kFn, "GattBus ignoring WM_DEVICECHANGE without header, event=0x%x", event);
    return;
  }
  bool arrived = false;
  switch (event) {
    case DBT_DEVICEARRIVAL:
    // A refused removal leaves the device in place, so it is announced as plugged again.
    case DBT_DEVICEQUERYREMOVEFAILED:
      arrived = true;
      break;
    case DBT_DEVICEQUERYREMOVE:
    case DBT_DEVICEREMOVEPENDING:
    // Each removal stage is announced, so one removal may produce onUnplug more than once.
    case DBT_DEVICEREMOVECOMPLETE:
      break;
    default:
      xLog(kTag, LOG_DEBUG, kFn, "GattBus ignoring WM_DEVICECHANGE event=0x%x", event);
      return;
  }
  if (header->dbch_devicetype == DBT_DEVTYP_HANDLE) {
    // The HID bus has closed the handle already, so that Windows may remove the device.
    xLog(kTag, LOG_DEBUG, kFn, "GattBus WM_DEVICECHANGE event=0x%x for a handle", event);
    return;
  }
  if (header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) {
    xLog(kTag, LOG_DEBUG, kFn, "GattBus WM_DEVICECHANGE event=0x%x type=%lu", event, header->dbch_devicetype);
    return;
  }
  const std::string path = interface_path_of(header, service_class_);
  // An empty path ends it here.
  if (path.empty()) return;
  produce_plug(path, arrived);
}

void GattBus::produce_plug(const std::string& path, bool arrived) {
  static constexpr const char* kFn = "dovod::GattBus::process_wm_devicechange";
  auto hid = hid_bus_.lock();
  // Nothing is announced once the HID bus or its manager is gone.
  if (!hid || !hid->manager_alive()) return;
  // Until the bus is subscribed to or asked for its devices there is no one to tell.
  if (!started()) return;
  // The announced device is fresh and unopened: it carries the path by which subscribers match it.
  auto device = make_device(path);
  if (arrived) {
    xLog(kTag, LOG_INFO, kFn, "-bt- arrive GATT interface, path=%s", path.c_str());
    produce([device](IHardwareBus::PlugUnplug* s) { s->onPlug(device); }, "GattBus::PlugUnplug::onPlug");
  } else {
    xLog(kTag, LOG_INFO, kFn, "-bt- remove GATT interface, path=%s", path.c_str());
    produce([device](IHardwareBus::PlugUnplug* s) { s->onUnplug(device); }, "GattBus::PlugUnplug::onUnplug");
  }
}

bool GattBus::verify_device_exists(const std::string& path) {
  static constexpr const char* kFn = "dovod::GattBus::verify_device_exists";
  // devices() starts the bus if needed and opens and closes every present device, so a check lists
  // everything again.
  for (const auto& device : devices()) {
    if (device->path() == path) {
      xLog(kTag, LOG_DEBUG, kFn, "GattBus::verify_device_exists - device is present: %s", path.c_str());
      return true;
    }
  }
  xLog(kTag, LOG_WARNING, kFn, "GattBus::verify_device_exists - device was lost: %s", path.c_str());
  read_failed_with_disconnect_error(path);
  return false;
}

void GattBus::read_failed_with_disconnect_error(const std::string& path) {
  // Only a bus still held by a shared owner announces the loss.
  auto self = weak_from_this().lock();
  if (!self) return;
  xLog(kTag, LOG_INFO, "dovod::GattBus::read_failed_with_disconnect_error",
       "GattBus::read_failed_with_disconnect_error producing onUnPlug event");
  auto departed = make_device(path);
  produce([departed](IHardwareBus::PlugUnplug* s) { s->onUnplug(departed); }, "GattBus::PlugUnplug::onUnplug");
}

}  // namespace dovod
