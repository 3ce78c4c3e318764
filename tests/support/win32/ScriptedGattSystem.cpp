/*
 * Stands in for Bluetooth LE GATT peripherals on top of the base scripted system. A test adds
 * peripherals with their services, characteristics and descriptors. It can set failures for each
 * GATT call, and then reads back the value and descriptor writes the code under test made.
 * Peripheral paths are listed through SetupAPI for the maker service's interface class and open
 * through CreateFileW as the client end of a message pipe. The BluetoothGATT functions then map
 * that handle back to its peripheral by path. Registrations made through
 * BluetoothGATTRegisterEvent are fired by notify and notify_without_parameter. All state sits
 * under gatt_mutex_. Callbacks into the code under test run only after that lock is released.
 */
#include "ScriptedGattSystem.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "MessagePipe.h"
#include "dovod/MakerValues.h"

namespace dovod::test {
namespace {

GUID guid_of(const maker::Uuid& uuid) {
  GUID guid{uuid.data1, uuid.data2, uuid.data3, {}};
  std::copy(uuid.data4.begin(), uuid.data4.end(), guid.Data4);
  return guid;
}

gatt::Uuid long_uuid(const maker::Uuid& uuid) {
  gatt::Uuid value{};
  value.IsShortUuid = FALSE;
  value.Value.LongUuid = guid_of(uuid);
  return value;
}

gatt::Uuid short_uuid(USHORT uuid) {
  gatt::Uuid value{};
  value.IsShortUuid = TRUE;
  value.Value.ShortUuid = uuid;
  return value;
}

std::wstring guid_text(const GUID& g) {
  // The braced text is 38 characters plus its null, well within 64.
  wchar_t text[64];
  std::swprintf(text, 64, L"{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g.Data1, g.Data2, g.Data3, g.Data4[0],
                g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

gatt::Descriptor descriptor(USHORT service, USHORT characteristic, gatt::DescriptorType type, USHORT uuid,
                            USHORT handle) {
  gatt::Descriptor d{};
  d.ServiceHandle = service;
  d.CharacteristicHandle = characteristic;
  d.DescriptorType = type;
  d.DescriptorUuid = short_uuid(uuid);
  d.AttributeHandle = handle;
  return d;
}

GattCharacteristicRow characteristic(USHORT service, const gatt::Uuid& uuid, USHORT handle, bool client_configuration) {
  GattCharacteristicRow row;
  row.record.ServiceHandle = service;
  row.record.CharacteristicUuid = uuid;
  row.record.AttributeHandle = handle;
  // Handle layout of each characteristic: declaration at `handle`, value at handle + 1, user
  // description at handle + 2, client configuration at handle + 3. For 0x0012 that is 0x0013,
  // 0x0014 and 0x0015, clear of the next characteristic at 0x0018.
  row.record.CharacteristicValueHandle = static_cast<USHORT>(handle + 1);
  // Every scripted characteristic allows writes with and without response and allows
  // notifications.
  row.record.IsWritable = TRUE;
  row.record.IsWritableWithoutResponse = TRUE;
  row.record.IsNotifiable = TRUE;
  row.descriptors.push_back(
      descriptor(service, handle, gatt::DescriptorType::CharacteristicUserDescription, 0x2901, handle + 2));
  if (client_configuration) {
    row.descriptors.push_back(
        descriptor(service, handle, gatt::DescriptorType::ClientCharacteristicConfiguration, 0x2902, handle + 3));
  }
  return row;
}

// The listing rule of the GATT functions: the count always, the records when there is room.
template <typename Record>
HRESULT answer(const std::vector<Record>& records, USHORT count, Record* out, USHORT* actual) {
  // *actual is set even when the call fails, so callers can size a buffer from a first call.
  // Example: 2 records with count 0 give *actual 2 and ERROR_MORE_DATA; count 2 copies both and
  // returns S_OK; no records give *actual 0 and ERROR_NOT_FOUND.
  if (!actual) return E_INVALIDARG;
  *actual = static_cast<USHORT>(records.size());
  if (records.empty()) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  if (!out || count < records.size()) return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
  std::copy(records.begin(), records.end(), out);
  return S_OK;
}

// Case-insensitive, like path matching in SetupAPI lookups; a null `b` never matches.
bool same_path(const std::wstring& a, const wchar_t* b) { return b && _wcsicmp(a.c_str(), b) == 0; }

}  // namespace

GattPeripheral maker_peripheral(unsigned product_id, MakerCharacteristics kind, unsigned long long address,
                                bool client_configuration) {
  const std::wstring service = guid_text(guid_of(maker::kGattServiceUuid));
  wchar_t path[256];
  // The service GUID text appears twice in the path, and the address is printed as 12 hex digits:
  // 0x1234 becomes 000000001234.
  std::swprintf(path, 256, L"\\\\?\\BTHLEDevice#%ls_Dev_VID&02%04x_PID&%04x_REV&0001_%012llx#8&2f1a3c&0&0010#%ls",
                service.c_str(), maker::kVendorId, product_id, address, service.c_str());
  GattPeripheral peripheral;
  peripheral.path = path;

  // Every maker peripheral also carries this service at handle 0x0001, with one characteristic
  // that always has a client configuration descriptor. Code under test must pick the maker service
  // out of more than one.
  GattServiceRow battery;
  battery.record.ServiceUuid = short_uuid(0x180F);
  battery.record.AttributeHandle = 0x0001;
  battery.characteristics.push_back(characteristic(0x0001, short_uuid(0x2A19), 0x0002, true));
  peripheral.services.push_back(battery);

  GattServiceRow maker_service;
  maker_service.record.ServiceUuid = long_uuid(maker::kGattServiceUuid);
  maker_service.record.AttributeHandle = 0x0010;
  // `kind` decides which maker characteristics exist, so a test can script a peripheral with only
  // one of them, or with both.
  if (kind == MakerCharacteristics::FixedLength || kind == MakerCharacteristics::Both) {
    maker_service.characteristics.push_back(
        characteristic(0x0010, long_uuid(maker::kGattFixedLengthCharacteristicUuid), 0x0012, client_configuration));
  }
  if (kind == MakerCharacteristics::VariableLength || kind == MakerCharacteristics::Both) {
    maker_service.characteristics.push_back(
        characteristic(0x0010, long_uuid(maker::kGattVariableLengthCharacteristicUuid), 0x0018, client_configuration));
  }
  peripheral.services.push_back(maker_service);
  return peripheral;
}

ScriptedGattSystem::ScriptedGattSystem() = default;

ScriptedGattSystem::~ScriptedGattSystem() {
  // Only the server ends are closed here; each client end belongs to whoever called CreateFileW.
  for (HANDLE server : server_ends_) CloseHandle(server);
}

void ScriptedGattSystem::add_peripheral(const GattPeripheral& peripheral) {
  std::lock_guard<std::mutex> lock(gatt_mutex_);
  peripherals_.push_back(peripheral);
}

void ScriptedGattSystem::remove_peripheral(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(gatt_mutex_);
  // Handles already opened on the path keep their entry in gatt_handles_; peripheral_of then fails
  // them with ERROR_DEVICE_NOT_CONNECTED.
  peripherals_.erase(std::remove_if(peripherals_.begin(), peripherals_.end(),
                                    [&](const GattPeripheral& p) { return same_path(p.path, path.c_str()); }),
                     peripherals_.end());
}

void ScriptedGattSystem::set_gatt_failures(const GattFailures& failures) {
  std::lock_guard<std::mutex> lock(gatt_mutex_);
  failures_ = failures;
}

std::vector<ScriptedGattSystem::ValueWrite> ScriptedGattSystem::value_writes() const {
  std::lock_guard<std::mutex> lock(gatt_mutex_);
  // Returns a copy, so a test can inspect it while the code under test keeps writing.
  return value_writes_;
}

std::vector<ScriptedGattSystem::DescriptorWrite> ScriptedGattSystem::descriptor_writes() const {
  std::lock_guard<std::mutex> lock(gatt_mutex_);
  return descriptor_writes_;
}

int ScriptedGattSystem::registrations() const {
  std::lock_guard<std::mutex> lock(gatt_mutex_);
  return static_cast<int>(registrations_.size());
}

std::vector<USHORT> ScriptedGattSystem::last_registered() const {
  std::lock_guard<std::mutex> lock(gatt_mutex_);
  return last_registered_;
}

int ScriptedGattSystem::open_handles() const {
  std::lock_guard<std::mutex> lock(gatt_mutex_);
  // A handle value may be reused once closed; the server end of its pipe tells for sure.
  int open = 0;
  for (HANDLE server : server_ends_) {
    DWORD available = 0;
    // The peek succeeds only while the pipe's client end is still open, so closed handles are not
    // counted.
    if (PeekNamedPipe(server, nullptr, 0, nullptr, &available, nullptr)) ++open;
  }
  return open;
}

void ScriptedGattSystem::on_value_written(std::function<void(const std::wstring&, const Bytes&)> call) {
  std::lock_guard<std::mutex> lock(gatt_mutex_);
  on_value_written_ = std::move(call);
}

int ScriptedGattSystem::notify(const std::wstring& path, const Bytes& value, ULONG claimed_size) {
  // Matching registrations are copied under the lock and called after it is released, so a
  // callback may call back into this system, for example to unregister, without deadlock.
  std::vector<Registration> targets;
  {
    std::lock_guard<std::mutex> lock(gatt_mutex_);
    for (const auto& [handle, registration] : registrations_) {
      if (same_path(registration.path, path.c_str())) targets.push_back(registration);
    }
  }
  // At least one data byte is allocated, so an empty value still yields a well-formed record.
  std::vector<std::byte> record(gatt::kValueHeaderSize + std::max<std::size_t>(value.size(), 1));
  auto* characteristic_value = reinterpret_cast<gatt::CharacteristicValue*>(record.data());
  // A nonzero `claimed_size` overrides the true length: 3 bytes with claimed_size 100 report
  // DataSize 100 while only 3 bytes follow. With 0, DataSize is 3.
  characteristic_value->DataSize = claimed_size ? claimed_size : static_cast<ULONG>(value.size());
  if (!value.empty()) std::memcpy(characteristic_value->Data, value.data(), value.size());
  for (const Registration& target : targets) {
    gatt::ValueChangedEvent event{};
    // The event names the last characteristic of the registration, or 0 when it listed none.
    event.ChangedAttributeHandle = target.characteristics.empty() ? 0 : target.characteristics.back();
    event.CharacteristicValueDataSize = record.size();
    event.CharacteristicValue = characteristic_value;
    // `event` and the record live only for the duration of the call; a callback must copy what it
    // keeps.
    target.callback(gatt::kCharacteristicValueChangedEvent, &event, target.context);
  }
  // The count is the number of callbacks made; 0 means nothing was registered for the path.
  return static_cast<int>(targets.size());
}

int ScriptedGattSystem::notify_without_parameter(const std::wstring& path) {
  std::vector<Registration> targets;
  {
    std::lock_guard<std::mutex> lock(gatt_mutex_);
    for (const auto& [handle, registration] : registrations_) {
      if (same_path(registration.path, path.c_str())) targets.push_back(registration);
    }
  }
  for (const Registration& target : targets) {
    // The event parameter is null, so the callback's handling of a missing parameter can be
    // tested.
    target.callback(gatt::kCharacteristicValueChangedEvent, nullptr, target.context);
  }
  return static_cast<int>(targets.size());
}

// Callers must hold gatt_mutex_. A handle not made by this CreateFileW gives E_HANDLE; a handle
// whose peripheral has since been removed gives ERROR_DEVICE_NOT_CONNECTED.
const GattPeripheral* ScriptedGattSystem::peripheral_of(HANDLE device, HRESULT& error) const {
  auto opened = gatt_handles_.find(device);
  if (opened == gatt_handles_.end()) {
    error = E_HANDLE;
    return nullptr;
  }
  for (const GattPeripheral& p : peripherals_) {
    if (same_path(p.path, opened->second.c_str())) return &p;
  }
  error = HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED);
  return nullptr;
}

bool ScriptedGattSystem::is_gatt_list(HDEVINFO set) const {
  // Takes gatt_mutex_ itself, so callers check before locking; std::mutex is not recursive.
  std::lock_guard<std::mutex> lock(gatt_mutex_);
  return gatt_lists_.count(set) > 0;
}

HANDLE ScriptedGattSystem::CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                       DWORD disposition, DWORD flags, HANDLE template_file) {
  {
    std::lock_guard<std::mutex> lock(gatt_mutex_);
    for (const GattPeripheral& p : peripherals_) {
      if (!same_path(p.path, name)) continue;
      // A scripted failure code makes opening a known peripheral fail with that last error.
      if (failures_.create_file) {
        SetLastError(failures_.create_file);
        return INVALID_HANDLE_VALUE;
      }
      MessagePipe pipe;
      if (!open_message_pipe(access, share, security, flags, pipe)) return INVALID_HANDLE_VALUE;
      gatt_handles_[pipe.client] = p.path;
      // The server end is kept for open_handles() and closed in the destructor.
      server_ends_.push_back(pipe.server);
      return pipe.client;
    }
  }
  return ScriptedWin32System::CreateFileW(name, access, share, security, disposition, flags, template_file);
}

HDEVINFO ScriptedGattSystem::SetupDiGetClassDevsW(const GUID* class_guid, PCWSTR enumerator, HWND parent, DWORD flags) {
  // Only an unfiltered query for present interfaces of the maker service class is answered here.
  if (!class_guid || !IsEqualGUID(*class_guid, guid_of(maker::kGattServiceUuid)) ||
      flags != (DIGCF_PRESENT | DIGCF_DEVICEINTERFACE) || enumerator) {
    return ScriptedWin32System::SetupDiGetClassDevsW(class_guid, enumerator, parent, flags);
  }
  std::lock_guard<std::mutex> lock(gatt_mutex_);
  const auto set = reinterpret_cast<HDEVINFO>(next_list_ += 0x10);
  std::vector<std::wstring>& paths = gatt_lists_[set];
  // The list is a snapshot of the paths at this moment; later add_peripheral or remove_peripheral
  // calls do not change it.
  for (const GattPeripheral& p : peripherals_) paths.push_back(p.path);
  return set;
}

BOOL ScriptedGattSystem::SetupDiDestroyDeviceInfoList(HDEVINFO set) {
  {
    std::lock_guard<std::mutex> lock(gatt_mutex_);
    if (gatt_lists_.erase(set)) return TRUE;
  }
  return ScriptedWin32System::SetupDiDestroyDeviceInfoList(set);
}

BOOL ScriptedGattSystem::SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA info, const GUID* class_guid,
                                                     DWORD index, PSP_DEVICE_INTERFACE_DATA interface_data) {
  if (!is_gatt_list(set)) {
    return ScriptedWin32System::SetupDiEnumDeviceInterfaces(set, info, class_guid, index, interface_data);
  }
  std::lock_guard<std::mutex> lock(gatt_mutex_);
  if (!interface_data || interface_data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  if (index >= gatt_lists_[set].size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  interface_data->InterfaceClassGuid = guid_of(maker::kGattServiceUuid);
  interface_data->Flags = SPINT_ACTIVE;
  // Reserved carries index + 1, as with radio lists, so 0 means "not from this list".
  interface_data->Reserved = index + 1;
  return TRUE;
}

BOOL ScriptedGattSystem::SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interface_data,
                                                          PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD size,
                                                          PDWORD required, PSP_DEVINFO_DATA info) {
  if (!is_gatt_list(set)) {
    return ScriptedWin32System::SetupDiGetDeviceInterfaceDetailW(set, interface_data, detail, size, required, info);
  }
  std::lock_guard<std::mutex> lock(gatt_mutex_);
  const std::vector<std::wstring>& paths = gatt_lists_[set];
  if (!interface_data || interface_data->Reserved == 0 || interface_data->Reserved > paths.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::wstring& path = paths[interface_data->Reserved - 1];
  const DWORD needed =
      static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) + (path.size() + 1) * sizeof(wchar_t));
  if (required) *required = needed;
  if (!detail) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) || size < needed) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  std::copy(path.c_str(), path.c_str() + path.size() + 1, detail->DevicePath);
  // Scripted peripherals have no node in the device tree, so the devnode reported is 0.
  if (info) info->DevInst = 0;
  return TRUE;
}

HRESULT ScriptedGattSystem::BluetoothGATTGetServices(HANDLE device, USHORT count, gatt::Service* services,
                                                     USHORT* actual, ULONG) {
  std::lock_guard<std::mutex> lock(gatt_mutex_);
  // A scripted failure wins over every other check, even an unknown handle.
  if (FAILED(failures_.services)) return failures_.services;
  HRESULT error = S_OK;
  const GattPeripheral* p = peripheral_of(device, error);
  if (!p) return error;
  std::vector<gatt::Service> records;
  for (const GattServiceRow& row : p->services) records.push_back(row.record);
  return answer(records, count, services, actual);
}

HRESULT ScriptedGattSystem::BluetoothGATTGetCharacteristics(HANDLE device, gatt::Service* service, USHORT count,
                                                            gatt::Characteristic* characteristics, USHORT* actual,
                                                            ULONG) {
  std::lock_guard<std::mutex> lock(gatt_mutex_);
  if (FAILED(failures_.characteristics)) return failures_.characteristics;
  HRESULT error = S_OK;
  const GattPeripheral* p = peripheral_of(device, error);
  if (!p) return error;
  if (!service) return E_INVALIDARG;
  std::vector<gatt::Characteristic> records;
  for (const GattServiceRow& row : p->services) {
    // Characteristics are matched by the service's attribute handle only; an unknown service
    // yields none, and answer() then returns ERROR_NOT_FOUND.
    if (row.record.AttributeHandle != service->AttributeHandle) continue;
    for (const GattCharacteristicRow& c : row.characteristics) records.push_back(c.record);
  }
  return answer(records, count, characteristics, actual);
}

HRESULT ScriptedGattSystem::BluetoothGATTGetDescriptors(HANDLE device, gatt::Characteristic* characteristic,
                                                        USHORT count, gatt::Descriptor* descriptors, USHORT* actual,
                                                        ULONG) {
  std::lock_guard<std::mutex> lock(gatt_mutex_);
  if (FAILED(failures_.descriptors)) return failures_.descriptors;
  HRESULT error = S_OK;
  const GattPeripheral* p = peripheral_of(device, error);
  if (!p) return error;
  if (!characteristic) return E_INVALIDARG;
  std::vector<gatt::Descriptor> records;
  for (const GattServiceRow& row : p->services) {
    for (const GattCharacteristicRow& c : row.characteristics) {
      // Matched by the characteristic's attribute handle: 0x0012 with client configuration yields
      // its two descriptors, at 0x0014 and 0x0015.
      if (c.record.AttributeHandle == characteristic->AttributeHandle) records = c.descriptors;
    }
  }
  return answer(records, count, descriptors, actual);
}

HRESULT ScriptedGattSystem::BluetoothGATTSetDescriptorValue(HANDLE device, gatt::Descriptor* descriptor,
                                                            gatt::DescriptorValue* value, ULONG) {
  std::lock_guard<std::mutex> lock(gatt_mutex_);
  if (FAILED(failures_.set_descriptor)) return failures_.set_descriptor;
  HRESULT error = S_OK;
  const GattPeripheral* p = peripheral_of(device, error);
  if (!p) return error;
  if (!descriptor || !value) return E_INVALIDARG;
  // Only recorded: the scripted rows are not changed, and the subscribe flag is read from the
  // value whatever its descriptor type.
  descriptor_writes_.push_back({p->path, descriptor->AttributeHandle, value->DescriptorType,
                                value->ClientCharacteristicConfiguration.IsSubscribeToNotification != FALSE});
  return S_OK;
}

HRESULT ScriptedGattSystem::BluetoothGATTRegisterEvent(HANDLE service, gatt::EventType type, PVOID parameter,
                                                       gatt::EventCallback callback, PVOID context,
                                                       gatt::EventHandle* handle, ULONG) {
  std::lock_guard<std::mutex> lock(gatt_mutex_);
  if (FAILED(failures_.register_event)) return failures_.register_event;
  HRESULT error = S_OK;
  const GattPeripheral* p = peripheral_of(service, error);
  if (!p) return error;
  // Only value-changed registrations are accepted, and each needs a parameter, a callback and
  // somewhere to return the handle.
  if (type != gatt::kCharacteristicValueChangedEvent || !parameter || !callback || !handle) return E_INVALIDARG;
  const auto* registration = static_cast<const gatt::ValueChangedRegistration*>(parameter);
  Registration entry{p->path, {}, callback, context};
  for (USHORT i = 0; i < registration->NumCharacteristics; ++i) {
    entry.characteristics.push_back(registration->Characteristics[i].AttributeHandle);
  }
  // Overwritten by each registration, so it always reflects the most recent one.
  last_registered_ = entry.characteristics;
  // Each registration gets a fresh value 0x10 above the last, and stays in registrations_ until it
  // is unregistered.
  const auto event = reinterpret_cast<gatt::EventHandle>(next_registration_ += 0x10);
  registrations_[event] = std::move(entry);
  *handle = event;
  return S_OK;
}

HRESULT ScriptedGattSystem::BluetoothGATTUnregisterEvent(gatt::EventHandle handle, ULONG) {
  std::lock_guard<std::mutex> lock(gatt_mutex_);
  // An unknown handle, or one already unregistered, gives E_HANDLE.
  return registrations_.erase(handle) ? S_OK : E_HANDLE;
}

HRESULT ScriptedGattSystem::BluetoothGATTSetCharacteristicValue(HANDLE device, gatt::Characteristic* characteristic,
                                                                gatt::CharacteristicValue* value,
                                                                gatt::ReliableWriteContext, ULONG flags) {
  std::function<void(const std::wstring&, const Bytes&)> written;
  ValueWrite write;
  {
    std::lock_guard<std::mutex> lock(gatt_mutex_);
    if (FAILED(failures_.set_characteristic)) return failures_.set_characteristic;
    HRESULT error = S_OK;
    const GattPeripheral* p = peripheral_of(device, error);
    if (!p) return error;
    if (!characteristic || !value) return E_INVALIDARG;
    // The write records the calling thread so that tests can check which thread writes.
    write = {p->path, characteristic->AttributeHandle, Bytes(value->Data, value->Data + value->DataSize), flags,
             GetCurrentThreadId()};
    value_writes_.push_back(write);
    // The callback is copied under the lock and run after it is released, so it may call notify(),
    // which takes the lock again.
    written = on_value_written_;
  }
  if (written) written(write.path, write.value);
  return S_OK;
}

}  // namespace dovod::test
