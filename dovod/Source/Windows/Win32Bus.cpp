/*
 * Builds and runs the Windows HID bus. Construction only remembers the device manager, and init
 * attaches the Bluetooth bus and, when configured, the GATT bus. The window thread starts lazily,
 * on the first devices() call or subscription, through lazyStart. lazyStart makes the system
 * object, reads the HID class GUID, starts the thread and waits until the thread reports Started
 * or Failed; a failure is kept in thread_error_ and thrown again to every later caller. Plug and
 * unplug events reach subscribers through produce, and the destructor closes the window and joins
 * its thread.
 */
#include "Source/Windows/Win32Bus.h"

#include "Source/Windows/BluetoothMicrosoftBus.h"
#include "Source/Windows/DovodException.h"
#include "Source/Windows/GattBus.h"
#include "Source/Windows/Win32Device.h"
#include "dovod/IDeviceManager.h"
#include "dovod/xLog.h"

namespace dovod {
namespace {

constexpr const char* kTag = "Win32Bus";

}  // namespace

// has_manager_ tells manager_alive whether there never was a manager, in which case events still
// go out, or there was one that has since expired, in which case they are dropped.
Win32Bus::Win32Bus(const std::shared_ptr<IDeviceManager>& manager)
    : manager_(manager), has_manager_(manager != nullptr) {}

Win32Bus::~Win32Bus() {
  // Posting does not wait for the window thread to handle the close; the join below is what waits.
  // A bus whose window was never made skips this and only joins.
  if (HWND window = window_.load()) PostMessageW(window, WM_CLOSE, 0, 0);
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) {
      // The last owner let go inside a handler on the window thread, which cannot join itself.
      xLog(kTag, LOG_ERROR, "dovod::Win32Bus::~Win32Bus", "Win32Bus destroyed on its own window thread");
      thread_.detach();
    } else {
      // A join that throws std::system_error is swallowed, because a destructor must not throw.
      try {
        thread_.join();
      } catch (...) {
      }
    }
  }
}

void Win32Bus::init() {
  static constexpr const char* kFn = "dovod::Win32Bus::init";
  bool bluetooth_active = false;
  bool ble_active = false;
  bool ble_monitor = false;
  // A manager that is already gone leaves all three flags false, so only the Bluetooth bus is
  // made, and it is told not to accept devices.
  if (auto manager = manager_.lock()) {
    manager->config_get(IDeviceManager::bluetooth_active, &bluetooth_active);
    manager->config_get(IDeviceManager::ble_active, &ble_active);
    manager->config_get(IDeviceManager::ble_monitor, &ble_monitor);
  }
  xLog(kTag, LOG_DEBUG, kFn, "Win32Bus::init bluetooth_active=%d ble_active=%d ble_monitor=%d", bluetooth_active,
       ble_active, ble_monitor);
  // Always there, so that the device manager puts the pairing bus in front of this bus and a HID
  // collection of a Bluetooth device is known as one even while Bluetooth devices are not accepted.
  add_bluetooth_bus(std::make_shared<BluetoothMicrosoftBus>(shared_from_this(), bluetooth_active || ble_active));
  // The GATT bus serves both accepting LE devices and only monitoring them; with neither flag set,
  // secondary_busses_ stays empty.
  if (ble_active || ble_monitor) add_secondary_bus(std::make_shared<GattBus>(shared_from_this()));
}

std::shared_ptr<IWin32System> Win32Bus::makeWin32System() { return make_win32_system(); }

std::shared_ptr<IHardwareDevice> Win32Bus::make_device(const std::string& path, DEVINST devnode) {
  return std::make_shared<Win32Device>(weak_from_this(), system_, path, devnode);
}

void Win32Bus::lazyStart(HWND* window_out, std::shared_ptr<IWin32System>* system_out) {
  std::lock_guard<std::mutex> lazy(lazy_start_mutex_);
  // lazy_start_mutex_ serialises racing callers so the thread starts at most once. A missing
  // system object throws before start_done_ is set, so the next call tries again. A failed thread
  // start still sets start_done_, so later calls only rethrow.
  if (!start_done_) {
    system_ = makeWin32System();
    if (!system_) throw DovodException("no system object", ErrorCode::SystemFunctionMissing, 0);
    system_->HidD_GetHidGuid(&hid_class_);
    {
      std::lock_guard<std::mutex> lock(started_mutex_);
      start_state_ = StartState::NotStarted;
    }
    // The thread gets a raw this pointer; the destructor's join keeps the object alive until the
    // thread ends.
    thread_ = std::thread(&Win32Bus::window_thread_static, this);
    std::unique_lock<std::mutex> lock(started_mutex_);
    // The thread reports either its start or the failure that ended it before it could start.
    started_cv_.wait(lock, [this] { return start_state_ != StartState::NotStarted; });
    start_done_ = true;
  }
  {
    std::lock_guard<std::mutex> lock(started_mutex_);
    // This is checked on every call, not just the first, so every caller after a failed start gets
    // the same DovodException.
    if (start_state_ == StartState::Failed) {
      throw DovodException(thread_error_.message, thread_error_.code, thread_error_.system_error);
    }
  }
  if (window_out) *window_out = window_.load();
  if (system_out) *system_out = system_;
}

std::vector<std::shared_ptr<IHardwareDevice>> Win32Bus::devices() {
  static constexpr const char* kFn = "dovod::Win32Bus::devices";
  std::vector<std::shared_ptr<IHardwareDevice>> found;
  try {
    lazyStart(nullptr, nullptr);
    // Exceptions from the enumeration are caught below, just like start-up errors, and turn into
    // an empty list.
    EnumerateInterfaces(hid_class_, found);
  } catch (const DovodException& e) {
    e.store_as_last_error();
    xLog(kTag, LOG_ERROR, kFn, "Win32Bus::devices exception, code=%d err=%lu %s", to_int(e.code()),
         e.system_error(), e.what());
    return {};
  }
  // A successful listing with no devices clears any older error, so an empty result without a
  // LastError means none are present rather than a failure.
  if (found.empty()) clear_last_error();
  xLog(kTag, LOG_DEBUG, kFn, "Win32Bus::devices exit, returning %d devices", static_cast<int>(found.size()));
  return found;
}

bool Win32Bus::verify_device_exists(const std::string& path) {
  static constexpr const char* kFn = "dovod::Win32Bus::verify_device_exists";
  // Each call enumerates everything afresh. Paths are compared as plain strings, so `path` must be
  // spelled the way the devices' own paths are.
  for (const auto& device : devices()) {
    if (device->path() == path) {
      xLog(kTag, LOG_DEBUG, kFn, "Win32Bus::verify_device_exists - device is present: %s", path.c_str());
      return true;
    }
  }
  xLog(kTag, LOG_WARNING, kFn, "Win32Bus::verify_device_exists - device was lost: %s", path.c_str());
  // When devices() itself failed, the list is empty, so the path is reported as lost as well.
  read_failed_with_disconnect_error(path);
  return false;
}

void Win32Bus::read_failed_with_disconnect_error(const std::string& path) {
  // Called from a device's thread; a bus already on its way out announces nothing.
  auto self = weak_from_this().lock();
  if (!self) return;
  xLog(kTag, LOG_INFO, "dovod::Win32Bus::read_failed_with_disconnect_error",
       "Win32Bus::read_failed_with_disconnect_error producing onUnPlug event");
  // The departed device is a fresh object holding only the path, with devnode 0, so subscribers
  // can tell which device left only by its path.
  auto departed = make_device(path, 0);
  produce([departed](IHardwareBus::PlugUnplug* s) { s->onUnplug(departed); }, "Win32Bus::PlugUnplug::onUnplug");
}

bool Win32Bus::on_subscribe(Subscriber<IHardwareBus::PlugUnplug>*) {
  try {
    // A failed start refuses the subscription and leaves its error as LastError.
    lazyStart(nullptr, nullptr);
  } catch (const DovodException& e) {
    e.store_as_last_error();
    xLog(kTag, LOG_WARNING, "dovod::Win32Bus::on_subscribe", "Win32Bus::on_subscribe exception, code=%d",
         to_int(e.code()));
    return false;
  }
  return true;
}

// For example, a bus built without a manager answers true forever, while one built with a manager
// answers false once the manager's last owner releases it.
bool Win32Bus::manager_alive() const { return !has_manager_ || !manager_.expired(); }

void Win32Bus::report_to_manager(const char* where) {
  if (auto manager = manager_.lock()) {
    manager->report_unreported_error(where);
  } else {
    xLog(kTag, LOG_WARNING, "dovod::Win32Bus::report_to_manager", "%s could not lock manager", where);
  }
}

}  // namespace dovod
