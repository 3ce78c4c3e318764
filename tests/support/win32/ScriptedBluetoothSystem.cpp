/*
 * Stands in for the Windows Bluetooth stack on top of the base scripted system. Radios added by a
 * test are listed through SetupAPI for the radio interface class, open through CreateFileW as a
 * handle that BluetoothGetDeviceInfo maps back to the radio's devnode, and resolve to a device
 * node through SetupDiOpenDeviceInterfaceW and SetupDiEnumDeviceInfo. Pairings are kept per radio
 * devnode, and registry values per devnode, read through SetupDiOpenDevRegKey, RegQueryValueExW
 * and RegCloseKey. All of this state sits under bt_mutex_. Calls about handles, lists or paths
 * that are not its own go to the base after the lock is released.
 */
#include "ScriptedBluetoothSystem.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cwctype>

namespace dovod::test {
namespace {

// Compares case-insensitively, so a path differing from the scripted one only in letter case still
// matches; a null `b` matches nothing.
bool same_path(const std::wstring& a, LPCWSTR b) {
  if (!b) return false;
  std::wstring lower_a(a), lower_b(b);
  for (wchar_t& c : lower_a) c = static_cast<wchar_t>(std::towlower(c));
  for (wchar_t& c : lower_b) c = static_cast<wchar_t>(std::towlower(c));
  return lower_a == lower_b;
}

}  // namespace

ScriptedBluetoothSystem::~ScriptedBluetoothSystem() = default;

void ScriptedBluetoothSystem::add_radio(const ScriptedRadio& radio) {
  // The node joins the base's device tree before bt_mutex_ is taken, so the base call never runs
  // under this lock.
  add_device_node(radio.devnode, radio.instance, 0);
  std::lock_guard<std::mutex> lock(bt_mutex_);
  radios_.push_back(radio);
}

void ScriptedBluetoothSystem::remove_radio(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(bt_mutex_);
  auto it = std::find_if(radios_.begin(), radios_.end(), [&](const ScriptedRadio& r) { return same_path(r.path, path.c_str()); });
  if (it == radios_.end()) return;
  // Handles already opened on this radio stay in radio_handles_, but with its pairings erased
  // BluetoothGetDeviceInfo answers ERROR_NOT_FOUND for them.
  pairings_.erase(it->devnode);
  radios_.erase(it);
}

void ScriptedBluetoothSystem::set_pairing(DEVINST radio_devnode, std::uint64_t address, bool remembered,
                                          bool connected, const std::wstring& name) {
  std::lock_guard<std::mutex> lock(bt_mutex_);
  // Setting the same radio and address again replaces the earlier pairing.
  pairings_[radio_devnode][address] = {remembered, connected, name};
}

void ScriptedBluetoothSystem::set_registry_value(DEVINST devnode, const std::wstring& name, DWORD type,
                                                 std::vector<BYTE> data) {
  std::lock_guard<std::mutex> lock(bt_mutex_);
  registry_[devnode][name] = {type, std::move(data)};
}

void ScriptedBluetoothSystem::set_registry_text(DEVINST devnode, const std::wstring& name, const std::wstring& text) {
  // The stored bytes include the terminating null, as REG_SZ data does: "ab" gives (2 + 1) * 2 = 6
  // bytes.
  const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
  set_registry_value(devnode, name, REG_SZ, std::vector<BYTE>(bytes, bytes + (text.size() + 1) * sizeof(wchar_t)));
}

void ScriptedBluetoothSystem::set_registry_address(DEVINST devnode, std::uint64_t address) {
  std::vector<BYTE> data(8);
  // Little-endian, low byte first: address 0x0102 gives bytes 02 01 followed by six zeros.
  for (int i = 0; i < 8; ++i) data[i] = static_cast<BYTE>(address >> (8 * i));
  set_registry_value(devnode, L"BluetoothAddress", REG_QWORD, std::move(data));
}

int ScriptedBluetoothSystem::open_keys() const {
  std::lock_guard<std::mutex> lock(bt_mutex_);
  return static_cast<int>(keys_.size());
}

// Callers must already hold bt_mutex_; the pointer is into radios_ and is valid only while that
// lock is held.
const ScriptedRadio* ScriptedBluetoothSystem::find_radio(const std::wstring& path) const {
  for (const ScriptedRadio& r : radios_) {
    if (same_path(r.path, path.c_str())) return &r;
  }
  return nullptr;
}

HANDLE ScriptedBluetoothSystem::CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                            DWORD disposition, DWORD flags, HANDLE template_file) {
  {
    std::lock_guard<std::mutex> lock(bt_mutex_);
    if (const ScriptedRadio* radio = name ? find_radio(name) : nullptr) {
      // Any real handle will do: the stand-in answers for it, and the bus closes it with CloseHandle.
      HANDLE handle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      radio_handles_[handle] = radio->devnode;
      return handle;
    }
  }
  // Reached only for names that are not a scripted radio, and only after the lock is released.
  return ScriptedWin32System::CreateFileW(name, access, share, security, disposition, flags, template_file);
}

HDEVINFO ScriptedBluetoothSystem::SetupDiGetClassDevsW(const GUID* class_guid, PCWSTR enumerator, HWND parent,
                                                       DWORD flags) {
  // Only an unfiltered query for the radio interface class is answered here; anything else is the
  // base's.
  if (!class_guid || !IsEqualGUID(*class_guid, kRadioInterfaceClass) || enumerator) {
    return ScriptedWin32System::SetupDiGetClassDevsW(class_guid, enumerator, parent, flags);
  }
  std::lock_guard<std::mutex> lock(bt_mutex_);
  // Each list gets a fresh value 0x10 above the last; here it serves only as a key into
  // radio_lists_.
  const auto set = reinterpret_cast<HDEVINFO>(next_list_ += 0x10);
  // The list is a snapshot: radios added or removed later do not change an enumeration already
  // under way.
  radio_lists_[set] = radios_;
  return set;
}

BOOL ScriptedBluetoothSystem::SetupDiDestroyDeviceInfoList(HDEVINFO set) {
  {
    std::lock_guard<std::mutex> lock(bt_mutex_);
    if (radio_lists_.erase(set)) return TRUE;
    // A set that SetupDiOpenDeviceInterfaceW marked as a radio's still came from the base, so the
    // mark is dropped and the base destroys the set as well.
    opened_radio_sets_.erase(set);
  }
  return ScriptedWin32System::SetupDiDestroyDeviceInfoList(set);
}

BOOL ScriptedBluetoothSystem::SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA info, const GUID* class_guid,
                                                          DWORD index, PSP_DEVICE_INTERFACE_DATA interface_data) {
  std::unique_lock<std::mutex> lock(bt_mutex_);
  auto it = radio_lists_.find(set);
  if (it == radio_lists_.end()) {
    lock.unlock();
    return ScriptedWin32System::SetupDiEnumDeviceInterfaces(set, info, class_guid, index, interface_data);
  }
  if (!interface_data || interface_data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  if (index >= it->second.size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  interface_data->InterfaceClassGuid = kRadioInterfaceClass;
  interface_data->Flags = SPINT_ACTIVE;
  // Reserved carries index + 1 so that 0 can mean "not from this list";
  // SetupDiGetDeviceInterfaceDetailW subtracts 1 again, so index 0 gives Reserved 1 and then radio
  // 0.
  interface_data->Reserved = index + 1;
  return TRUE;
}

BOOL ScriptedBluetoothSystem::SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interface_data,
                                                               PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD size,
                                                               PDWORD required, PSP_DEVINFO_DATA info) {
  std::unique_lock<std::mutex> lock(bt_mutex_);
  auto it = radio_lists_.find(set);
  if (it == radio_lists_.end()) {
    lock.unlock();
    return ScriptedWin32System::SetupDiGetDeviceInterfaceDetailW(set, interface_data, detail, size, required, info);
  }
  if (!interface_data || interface_data->Reserved == 0 || interface_data->Reserved > it->second.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const ScriptedRadio& radio = it->second[interface_data->Reserved - 1];
  // Size of the fixed part before DevicePath plus the path and its null: a 10-character path needs
  // the offset plus 22 bytes.
  const DWORD needed = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                                          (radio.path.size() + 1) * sizeof(wchar_t));
  if (required) *required = needed;
  // The usual two-call pattern: a first call without a buffer learns the size through `required`
  // and fails with ERROR_INSUFFICIENT_BUFFER.
  if (!detail) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) || size < needed) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  std::copy(radio.path.c_str(), radio.path.c_str() + radio.path.size() + 1, detail->DevicePath);
  if (info) info->DevInst = radio.devnode;
  return TRUE;
}

BOOL ScriptedBluetoothSystem::SetupDiOpenDeviceInterfaceW(HDEVINFO set, PCWSTR path, DWORD flags,
                                                          PSP_DEVICE_INTERFACE_DATA interface_data) {
  {
    std::lock_guard<std::mutex> lock(bt_mutex_);
    // A radio's own interface, opened to learn its device: the list then holds that device.
    if (const ScriptedRadio* radio = path ? find_radio(path) : nullptr) {
      // The base's set is left untouched; only this mark makes SetupDiEnumDeviceInfo report the
      // radio's devnode for it.
      opened_radio_sets_[set] = radio->devnode;
      if (interface_data) interface_data->InterfaceClassGuid = kRadioInterfaceClass;
      return TRUE;
    }
  }
  return ScriptedWin32System::SetupDiOpenDeviceInterfaceW(set, path, flags, interface_data);
}

BOOL ScriptedBluetoothSystem::SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA info) {
  {
    std::lock_guard<std::mutex> lock(bt_mutex_);
    auto it = opened_radio_sets_.find(set);
    if (it != opened_radio_sets_.end()) {
      // Such a set holds exactly one device, so only index 0 succeeds.
      if (index > 0) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
      }
      if (info) info->DevInst = it->second;
      return TRUE;
    }
  }
  return ScriptedWin32System::SetupDiEnumDeviceInfo(set, index, info);
}

HKEY ScriptedBluetoothSystem::SetupDiOpenDevRegKey(HDEVINFO, PSP_DEVINFO_DATA info, DWORD scope, DWORD, DWORD key_type,
                                                   REGSAM) {
  std::lock_guard<std::mutex> lock(bt_mutex_);
  // Only the global hardware key of a node that has at least one scripted value opens; others fail
  // as a missing key with INVALID_HANDLE_VALUE.
  if (!info || scope != DICS_FLAG_GLOBAL || key_type != DIREG_DEV || !registry_.count(info->DevInst)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return static_cast<HKEY>(INVALID_HANDLE_VALUE);
  }
  // Keys stay in keys_, and so count in open_keys(), until RegCloseKey erases them.
  const auto key = reinterpret_cast<HKEY>(next_key_ += 0x10);
  keys_[key] = info->DevInst;
  return key;
}

LSTATUS ScriptedBluetoothSystem::RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD, LPDWORD type, LPBYTE data,
                                                  LPDWORD size) {
  std::lock_guard<std::mutex> lock(bt_mutex_);
  auto k = keys_.find(key);
  if (k == keys_.end()) return ERROR_INVALID_HANDLE;
  const auto& values = registry_[k->second];
  // A null name reads the value stored under the empty name.
  auto v = values.find(name ? name : L"");
  if (v == values.end()) return ERROR_FILE_NOT_FOUND;
  if (type) *type = v->second.type;
  const DWORD needed = static_cast<DWORD>(v->second.data.size());
  // Without `size` the call only confirms the value exists; asking for data without a size is
  // refused.
  if (!size) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  // With a buffer too small, for example 4 bytes for the 8-byte BluetoothAddress, the call fails
  // with ERROR_MORE_DATA and sets *size to 8; without a buffer it only reports the size.
  if (data && *size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (data) std::memcpy(data, v->second.data.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

LSTATUS ScriptedBluetoothSystem::RegCloseKey(HKEY key) {
  std::lock_guard<std::mutex> lock(bt_mutex_);
  return keys_.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

DWORD ScriptedBluetoothSystem::BluetoothGetDeviceInfo(HANDLE radio, BLUETOOTH_DEVICE_INFO* info) {
  std::lock_guard<std::mutex> lock(bt_mutex_);
  if (!info || info->dwSize != sizeof(BLUETOOTH_DEVICE_INFO)) return ERROR_INVALID_PARAMETER;
  auto handle = radio_handles_.find(radio);
  if (handle == radio_handles_.end()) return ERROR_INVALID_HANDLE;
  auto radio_pairings = pairings_.find(handle->second);
  // Lookup goes handle, then radio devnode, then address; a radio with no pairings and an unknown
  // address both give ERROR_NOT_FOUND.
  if (radio_pairings == pairings_.end()) return ERROR_NOT_FOUND;
  auto pairing = radio_pairings->second.find(info->Address.ullLong);
  if (pairing == radio_pairings->second.end()) return ERROR_NOT_FOUND;
  info->fRemembered = pairing->second.remembered;
  // Authentication is reported as the remembered flag; there is no separate setting for it.
  info->fAuthenticated = pairing->second.remembered;
  info->fConnected = pairing->second.connected;
  // At most BLUETOOTH_MAX_NAME_SIZE - 1 characters are copied; wcsncpy fills the rest of that span
  // with nulls when the name is shorter.
  wcsncpy(info->szName, pairing->second.name.c_str(), BLUETOOTH_MAX_NAME_SIZE - 1);
  return ERROR_SUCCESS;
}

}  // namespace dovod::test
