/*
 * Tracks the machine's Bluetooth radios and maps HID device paths to paired Bluetooth devices,
 * through the Win32 system object obtained from the HID bus. lazy_start fetches that system once,
 * optionally registers for radio interface notifications, and lists present radios. lookup walks a
 * device's PnP ancestry to its Bluetooth address, asks each open radio whether that address is
 * paired, and caches one BluetoothMicrosoftDevice per path. process_wm_devicechange feeds radio
 * arrivals and removals into the radio map and republishes them, and for other arrivals and
 * removals refreshes every known paired device. mutex_ guards system_, radios_ and devices_, while
 * start_mutex_ serialises startup.
 */
#include "Source/Windows/BluetoothMicrosoftBus.h"

// clang-format off
#include <dbt.h>
// clang-format on

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cwchar>

#include "Source/Windows/DeviceInfoList.h"
#include "Source/Windows/DovodException.h"
#include "Source/Windows/PathText.h"
#include "Source/Windows/Win32Bus.h"
#include "dovod/LastError.h"
#include "dovod/xLog.h"
#include "platform/WideText_win32.h"

namespace dovod {
namespace {

constexpr const char* kTag = "BluetoothMicrosoftBus";

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The last segment of an instance identifier ("bthenum\\{...}\\8&2e&0&0011" -> "8&2e&0&0011").
std::string last_segment(const std::string& instance) {
  const auto slash = instance.rfind('\\');
  return slash == std::string::npos ? instance : instance.substr(slash + 1);
}

// Reads the bytes as wide characters, dropping an odd trailing byte and any trailing NULs, so
// "abc" stored with its terminator yields "abc".
std::string text_value(const std::vector<BYTE>& data) {
  std::wstring wide(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
  while (!wide.empty() && wide.back() == L'\0') wide.pop_back();
  return path_text(wide);
}

}  // namespace

BluetoothMicrosoftBus::BluetoothMicrosoftBus(const std::shared_ptr<Win32Bus>& hid_bus, bool follow_radios)
    : hid_bus_(hid_bus), follow_radios_(follow_radios) {
  xLog(kTag, LOG_DEBUG, "dovod::BluetoothMicrosoftBus::BluetoothMicrosoftBus", "BluetoothMicrosoftBus follow_radios=%d",
       follow_radios ? 1 : 0);
}

// stop() closes the radio handles first; the notification is unregistered only if it was
// registered and the HID bus still exists.
BluetoothMicrosoftBus::~BluetoothMicrosoftBus() {
  stop();
  // Without its HID bus the window is gone, and with it every registration it held.
  if (!radio_notification_) return;
  if (auto hid = hid_bus_.lock()) hid->unregisterInterfaceNotification(radio_notification_);
}

std::shared_ptr<IWin32System> BluetoothMicrosoftBus::system() {
  std::lock_guard<std::mutex> lock(mutex_);
  return system_;
}

// The unlocked check is a fast path and the second check under start_mutex_ keeps two threads from
// starting twice. started_ is set last, so any early return leaves it false and the next call
// tries again.
bool BluetoothMicrosoftBus::lazy_start() {
  static constexpr const char* kFn = "dovod::BluetoothMicrosoftBus::lazy_start";
  if (started_) return true;
  std::lock_guard<std::mutex> start(start_mutex_);
  if (started_) return true;
  auto hid = hid_bus_.lock();
  if (!hid) return false;
  HWND window = nullptr;
  std::shared_ptr<IWin32System> system;
  try {
    hid->lazyStart(&window, &system);
  } catch (const DovodException& e) {
    xLog(kTag, LOG_ERROR, kFn, "Win32Bus::lazyStart exception, code=%d %s", to_int(e.code()), e.what());
    return false;
  }
  // Without a system no radio or device can be found, and lookup keeps returning null.
  if (!system) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    system_ = std::move(system);
  }
  // Watching first, so that a radio arriving while the list is made is not missed.
  if (follow_radios_) {
    radio_notification_ = hid->registerInterfaceNotification(kRadioInterfaceClass);
    if (!radio_notification_) {
      xLog(kTag, LOG_WARNING, kFn, "RegisterDeviceNotification radio failed, err=%lu", last_error().system_error);
    }
  }
  find_radios();
  started_ = true;
  return true;
}

// Swaps the map out under the lock and closes the handles outside it, so CloseHandle never runs
// with mutex_ held.
void BluetoothMicrosoftBus::stop() {
  std::map<std::string, Radio> radios;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    radios.swap(radios_);
  }
  for (auto& [path, radio] : radios) {
    if (radio.handle != INVALID_HANDLE_VALUE) CloseHandle(radio.handle);
  }
}

// Entries that fail either detail call are skipped rather than ending the enumeration. Radios are
// added only after the loop, so the CreateFileW calls in add_radio happen after the device-info
// list is released.
void BluetoothMicrosoftBus::find_radios() {
  static constexpr const char* kFn = "dovod::BluetoothMicrosoftBus::find_radios";
  const auto system = this->system();
  if (!system) return;
  std::vector<std::pair<std::string, std::string>> found;
  try {
    HDEVINFO handle =
        system->SetupDiGetClassDevsW(&kRadioInterfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (handle == INVALID_HANDLE_VALUE) {
      xLog(kTag, LOG_WARNING, kFn, "Bluetooth - radio SetupDiGetClassDevs error %lu", GetLastError());
      return;
    }
    DeviceInfoList list(*system, handle);
    for (DWORD index = 0;; ++index) {
      SP_DEVICE_INTERFACE_DATA interface_data{};
      interface_data.cbSize = sizeof(interface_data);
      if (!system->SetupDiEnumDeviceInterfaces(list.get(), nullptr, &kRadioInterfaceClass, index, &interface_data)) break;
      DWORD required = 0;
      // First call with no buffer only to learn the required size; ERROR_INSUFFICIENT_BUFFER is
      // its expected failure.
      if (!system->SetupDiGetDeviceInterfaceDetailW(list.get(), &interface_data, nullptr, 0, &required, nullptr) &&
          GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        continue;
      }
      const std::size_t fixed = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
      // At least the fixed struct size, plus one zeroed wide character that is withheld from the
      // size passed below so the path stays NUL-terminated.
      std::vector<std::byte> buffer(std::max<std::size_t>(required, fixed) + sizeof(wchar_t));
      auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
      // cbSize is the fixed struct size, not the buffer size.
      detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
      SP_DEVINFO_DATA info{};
      info.cbSize = sizeof(info);
      if (!system->SetupDiGetDeviceInterfaceDetailW(list.get(), &interface_data, detail,
                                                    static_cast<DWORD>(buffer.size() - sizeof(wchar_t)), nullptr,
                                                    &info)) {
        continue;
      }
      found.emplace_back(path_text(detail->DevicePath), system->setupdi_instance_from_devnode(info.DevInst));
    }
  } catch (const DovodException& e) {
    // A computer without Bluetooth support has no radios: its HID devices are simply not paired.
    xLog(kTag, LOG_WARNING, kFn, "BluetoothMicrosoftBus::find_radios exception, code=%d %s", to_int(e.code()), e.what());
    return;
  }
  for (const auto& [path, instance] : found) add_radio(path, instance);
  xLog(kTag, LOG_INFO, kFn, "Bluetooth - find_radios exit (found %d)", static_cast<int>(found.size()));
}

// The early check avoids opening a second handle for a known path; emplace repeats it because
// another thread may add the path between the two locks, and then the new handle is closed. A
// radio that fails to open is still recorded with INVALID_HANDLE_VALUE, so it counts as present
// but is skipped when pairings are queried.
void BluetoothMicrosoftBus::add_radio(const std::string& path, const std::string& instance) {
  const auto system = this->system();
  if (!system) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (radios_.count(path)) return;
  }
  HANDLE handle = system->CreateFileW(platform::to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    xLog(kTag, LOG_WARNING, "dovod::BluetoothMicrosoftBus::add_radio", "Bluetooth - radio %s did not open, err=%lu",
         path.c_str(), GetLastError());
  }
  std::lock_guard<std::mutex> lock(mutex_);
  auto [it, inserted] = radios_.emplace(path, Radio{instance, handle});
  if (!inserted && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
}

// Returns instance identifiers, not interface paths, in path order.
std::vector<std::string> BluetoothMicrosoftBus::radios() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> result;
  for (const auto& [path, radio] : radios_) result.push_back(radio.instance);
  return result;
}

bool BluetoothMicrosoftBus::radio_present(const std::string& radio) {
  if (radio.empty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return std::any_of(radios_.begin(), radios_.end(), [&](const auto& r) { return r.second.instance == radio; });
}

// Copies the radio list under the lock so the Bluetooth queries run unlocked. The first radio that
// reports the address as remembered or authenticated decides the state; an exception ends the
// search with the default state, even if later radios could answer.
BluetoothPairingState BluetoothMicrosoftBus::get_connect_state_via_bgdi(std::uint64_t address) {
  BluetoothPairingState state;
  const auto system = this->system();
  if (!system) return state;
  std::vector<Radio> radios;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [path, radio] : radios_) radios.push_back(radio);
  }
  for (const Radio& radio : radios) {
    if (radio.handle == INVALID_HANDLE_VALUE) continue;
    BLUETOOTH_DEVICE_INFO info{};
    info.dwSize = sizeof(info);
    info.Address.ullLong = address;
    DWORD result = ERROR_NOT_FOUND;
    try {
      result = system->BluetoothGetDeviceInfo(radio.handle, &info);
    } catch (const DovodException& e) {
      xLog(kTag, LOG_WARNING, "dovod::BluetoothMicrosoftBus::get_connect_state_via_bgdi",
           "BluetoothGetDeviceInfo exception, code=%d %s", to_int(e.code()), e.what());
      return state;
    }
    if (result != ERROR_SUCCESS || !(info.fRemembered || info.fAuthenticated)) continue;
    state.paired = true;
    state.connected = info.fConnected != FALSE;
    state.radio = radio.instance;
    // Terminates the name buffer in case the system filled it completely.
    info.szName[BLUETOOTH_MAX_NAME_SIZE - 1] = L'\0';
    state.name = platform::to_utf8(info.szName);
    break;
  }
  return state;
}

// Walks up the PnP parents for at most kAncestorsSearched + 2 steps and returns the first ancestor
// that is a known radio; the instance itself is never compared, and a node that is its own parent
// ends the walk.
std::string BluetoothMicrosoftBus::find_radio_via_pnp(const std::string& instance) {
  const auto system = this->system();
  if (!system) return {};
  const auto known = radios();
  std::string node = instance;
  for (int depth = 0; depth < kAncestorsSearched + 2 && !node.empty(); ++depth) {
    const std::string parent = system->setupdi_parent(node);
    if (parent == node) break;
    if (std::find(known.begin(), known.end(), parent) != known.end()) return parent;
    node = parent;
  }
  return {};
}

// Visits the node and its parents, at most kAncestorsSearched + 1 nodes, and returns the first
// with a BluetoothAddress value of at least 6 bytes. Exceptions from the SetupDi lookups end the
// search with no address.
std::optional<BluetoothMicrosoftBus::Address> BluetoothMicrosoftBus::address_for_path(const std::string& path) {
  static constexpr const char* kFn = "dovod::BluetoothMicrosoftBus::address_for_path";
  const auto system = this->system();
  if (!system) return std::nullopt;
  try {
    // A combined device is named by its parent's instance identifier rather than by a path.
    const bool interface_path = starts_with(path, "\\\\");
    std::string node = interface_path ? system->setupdi_instance_from_path(path) : path;
    std::string child;
    for (int depth = 0; depth <= kAncestorsSearched && !node.empty(); ++depth) {
      std::vector<BYTE> data;
      DWORD type = REG_NONE;
      // From the second node on, a parent with a ParentIDPrefix must prefix the child's last
      // segment: "8&2e" accepts a child ending "8&2e&0&0011", and any mismatch gives no address,
      // so an unrelated parent's address is never taken.
      if (!child.empty() && system->setupdi_device_registry_value(node, L"ParentIDPrefix", &data, &type) &&
          type == REG_SZ) {
        const std::string prefix = text_value(data);
        if (!prefix.empty() && !starts_with(last_segment(child), prefix)) {
          xLog(kTag, LOG_WARNING, kFn, "Bluetooth - %s is no child of %s", child.c_str(), node.c_str());
          return std::nullopt;
        }
      }
      if (system->setupdi_device_registry_value(node, L"BluetoothAddress", &data, &type) &&
          (type == REG_QWORD || type == REG_BINARY) && data.size() >= 6) {
        Address found;
        found.instance = node;
        // Read little-endian from at most 8 bytes: 01 02 03 04 05 06 gives 0x060504030201.
        for (std::size_t i = 0; i < std::min<std::size_t>(data.size(), 8); ++i) {
          found.address |= static_cast<std::uint64_t>(data[i]) << (8 * i);
        }
        found.low_energy = starts_with(node, "bthle");
        return found;
      }
      child = node;
      node = system->setupdi_parent(child);
      if (node == child) break;
    }
  } catch (const DovodException& e) {
    xLog(kTag, LOG_WARNING, kFn, "Bluetooth - address lookup exception, code=%d %s", to_int(e.code()), e.what());
  }
  return std::nullopt;
}

// A path whose address lookup fails is cached as null and never tried again, while a path with an
// address but no pairing is not cached and is checked afresh each time.
std::shared_ptr<BluetoothMicrosoftDevice> BluetoothMicrosoftBus::lookup(const std::string& path) {
  if (!lazy_start()) return nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = devices_.find(path);
    // A device whose pairing ended is looked up afresh: it may have been paired again since.
    if (it != devices_.end() && (!it->second || it->second->paired())) return it->second;
  }
  const auto address = address_for_path(path);
  if (!address) {
    std::lock_guard<std::mutex> lock(mutex_);
    devices_[path] = nullptr;
    return nullptr;
  }
  const BluetoothPairingState state = get_connect_state_via_bgdi(address->address);
  if (!state.paired) return nullptr;
  auto device = std::make_shared<BluetoothMicrosoftDevice>(weak_from_this(), address->instance, address->address,
                                                           address->low_energy, state);
  // A failed subscription is only logged; the device is still cached and returned.
  if (!device->Subscriber<IBluetoothBus::RadioArrivalRemovalInternal>::subscribe(shared_from_this(), Direct)) {
    xLog(kTag, LOG_WARNING, "dovod::BluetoothMicrosoftBus::lookup", "Bluetooth - device cannot follow its radio");
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // operator[] creates a null entry when missing; the new device fills it or replaces one whose
  // pairing ended.
  auto& slot = devices_[path];
  // Another thread may have made one meanwhile; the first stays.
  if (!slot || !slot->paired()) slot = device;
  return slot;
}

bool BluetoothMicrosoftBus::device_paired_on_path(const std::string& path) { return lookup(path) != nullptr; }

std::shared_ptr<IBluetoothDevice> BluetoothMicrosoftBus::device_on_path(const std::string& path) { return lookup(path); }

// Several paths can share one device object, so duplicates are dropped, along with null entries
// and unpaired devices; the copy lets callers refresh devices without holding mutex_.
std::vector<std::shared_ptr<BluetoothMicrosoftDevice>> BluetoothMicrosoftBus::known_devices() {
  std::vector<std::shared_ptr<BluetoothMicrosoftDevice>> result;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [path, device] : devices_) {
    if (device && device->paired() && std::find(result.begin(), result.end(), device) == result.end()) {
      result.push_back(device);
    }
  }
  return result;
}

void BluetoothMicrosoftBus::onRadioArrival(const std::string& radio_path) {
  const auto system = this->system();
  if (!system) return;
  const std::string instance = system->setupdi_instance_from_path(radio_path);
  xLog(kTag, LOG_INFO, "dovod::BluetoothMicrosoftBus::onRadioArrival", "BluetoothMicrosoftBus::onRadioArrival %s",
       instance.c_str());
  // The radio is stored before the events go out, so subscribers calling radios or radio_present
  // already see it; internal subscribers, which include looked-up devices, hear first.
  add_radio(radio_path, instance);
  Producer<RadioArrivalRemovalInternal>::produce([instance](RadioArrivalRemovalInternal* s) { s->onRadioArrival(instance); },
                                                 "BluetoothMicrosoftBus::RadioArrivalRemovalInternal::onRadioArrival");
  Producer<RadioArrivalRemovalExternal>::produce([instance](RadioArrivalRemovalExternal* s) { s->onRadioArrival(instance); },
                                                 "BluetoothMicrosoftBus::RadioArrivalRemovalExternal::onRadioArrival");
}

// A path that was never added is ignored; the instance comes from the stored entry, and the handle
// is closed outside the lock.
void BluetoothMicrosoftBus::onRadioRemoval(const std::string& radio_path) {
  Radio gone;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = radios_.find(radio_path);
    if (it == radios_.end()) return;
    gone = it->second;
    radios_.erase(it);
  }
  if (gone.handle != INVALID_HANDLE_VALUE) CloseHandle(gone.handle);
  const std::string instance = gone.instance;
  xLog(kTag, LOG_INFO, "dovod::BluetoothMicrosoftBus::onRadioRemoval", "BluetoothMicrosoftBus::onRadioRemoval %s",
       instance.c_str());
  Producer<RadioArrivalRemovalInternal>::produce([instance](RadioArrivalRemovalInternal* s) { s->onRadioRemoval(instance); },
                                                 "BluetoothMicrosoftBus::RadioArrivalRemovalInternal::onRadioRemoval");
  Producer<RadioArrivalRemovalExternal>::produce([instance](RadioArrivalRemovalExternal* s) { s->onRadioRemoval(instance); },
                                                 "BluetoothMicrosoftBus::RadioArrivalRemovalExternal::onRadioRemoval");
}

// Ignores events before startup and anything but an arrival or a completed removal. A radio
// interface event updates the radios and stops there; every other qualifying event refreshes all
// known paired devices.
void BluetoothMicrosoftBus::process_wm_devicechange(unsigned event, const DEV_BROADCAST_HDR* header) {
  if (!started_ || !header) return;
  const bool arrival = event == DBT_DEVICEARRIVAL;
  const bool removal = event == DBT_DEVICEREMOVECOMPLETE;
  if (!arrival && !removal) return;
  if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
    const std::string radio = interface_path_of(header, kRadioInterfaceClass);
    if (!radio.empty()) {
      if (arrival) {
        onRadioArrival(radio);
      } else {
        onRadioRemoval(radio);
      }
      return;
    }
  }
  // A HID collection of a Bluetooth device comes and goes with its link, and with its pairing.
  for (const auto& device : known_devices()) device->refresh();
}

}  // namespace dovod
