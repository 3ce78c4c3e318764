#pragma once
// The stand-in system with Bluetooth LE peripherals that offer GATT services. A peripheral is a
// device interface of the maker's service class that SetupAPI lists and that opens as a real
// kernel handle (the client end of a named pipe), so that the HID bus can register and close it as Windows would. Its
// services, characteristics and descriptors answer the GATT listing calls with the system's
// size-probe rule; writes of values and descriptors are recorded, and a test makes a peripheral
// notify, on the thread of its choice, to every value-changed registration of that peripheral.
// Every GATT call can be made to fail. Safe from any thread; no callback runs under its lock.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ScriptedWin32System.h"
#include "dovod/Types.h"

namespace dovod::test {

struct GattCharacteristicRow {
  gatt::Characteristic record{};
  std::vector<gatt::Descriptor> descriptors;
};

struct GattServiceRow {
  gatt::Service record{};
  std::vector<GattCharacteristicRow> characteristics;
};

struct GattPeripheral {
  // As Windows writes it: \\?\bthledevice#{service}_dev_vid&02vvvv_pid&pppp_rev&0001_address#...#{service}.
  std::wstring path;
  std::vector<GattServiceRow> services;
};

// Which of the maker's characteristics a peripheral offers, and whether they carry a client
// configuration descriptor.
enum class MakerCharacteristics { None, FixedLength, VariableLength, Both };

// A peripheral with a battery service (short UUIDs) and the maker's service with the
// characteristics asked for, each with a user description and, unless told otherwise, a client
// configuration descriptor. `address` makes the path unique.
GattPeripheral maker_peripheral(unsigned product_id, MakerCharacteristics kind, unsigned long long address,
                                bool client_configuration = true);

// A non-failing HRESULT (S_OK) lets the call through.
struct GattFailures {
  DWORD create_file = 0;
  HRESULT services = S_OK;
  HRESULT characteristics = S_OK;
  HRESULT descriptors = S_OK;
  HRESULT register_event = S_OK;
  HRESULT set_descriptor = S_OK;
  HRESULT set_characteristic = S_OK;
};

class ScriptedGattSystem : public ScriptedWin32System {
 public:
  struct ValueWrite {
    std::wstring path;
    USHORT characteristic = 0;  // its attribute handle
    Bytes value;
    ULONG flags = 0;
    DWORD thread = 0;
  };
  struct DescriptorWrite {
    std::wstring path;
    USHORT descriptor = 0;
    gatt::DescriptorType type{};
    bool notify = false;
  };

  ScriptedGattSystem();
  ~ScriptedGattSystem() override;

  void add_peripheral(const GattPeripheral& peripheral);
  void remove_peripheral(const std::wstring& path);
  void set_gatt_failures(const GattFailures& failures);

  std::vector<ValueWrite> value_writes() const;
  std::vector<DescriptorWrite> descriptor_writes() const;
  // Value-changed registrations in force, and the characteristic handles the last one named.
  int registrations() const;
  std::vector<USHORT> last_registered() const;
  // Handles the peripherals' opens gave out and that are still open.
  int open_handles() const;

  // Calls every value-changed callback registered for `path` with `value` (of `claimed_size` bytes
  // as the record's size field says, its real length when 0), on the calling thread. Answers how
  // many callbacks ran.
  int notify(const std::wstring& path, const Bytes& value, ULONG claimed_size = 0);
  // Calls the callbacks of `path` with no event parameter, as a broken stack might.
  int notify_without_parameter(const std::wstring& path);
  // Called, outside the lock, with every value written successfully.
  void on_value_written(std::function<void(const std::wstring& path, const Bytes& value)> call);

  HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                     DWORD flags, HANDLE template_file) override;
  HDEVINFO SetupDiGetClassDevsW(const GUID* class_guid, PCWSTR enumerator, HWND parent, DWORD flags) override;
  BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) override;
  BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA info, const GUID* class_guid, DWORD index,
                                   PSP_DEVICE_INTERFACE_DATA interface_data) override;
  BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interface_data,
                                        PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD size, PDWORD required,
                                        PSP_DEVINFO_DATA info) override;

  HRESULT BluetoothGATTGetServices(HANDLE device, USHORT count, gatt::Service* services, USHORT* actual,
                                   ULONG flags) override;
  HRESULT BluetoothGATTGetCharacteristics(HANDLE device, gatt::Service* service, USHORT count,
                                          gatt::Characteristic* characteristics, USHORT* actual, ULONG flags) override;
  HRESULT BluetoothGATTGetDescriptors(HANDLE device, gatt::Characteristic* characteristic, USHORT count,
                                      gatt::Descriptor* descriptors, USHORT* actual, ULONG flags) override;
  HRESULT BluetoothGATTSetDescriptorValue(HANDLE device, gatt::Descriptor* descriptor, gatt::DescriptorValue* value,
                                          ULONG flags) override;
  HRESULT BluetoothGATTRegisterEvent(HANDLE service, gatt::EventType type, PVOID parameter,
                                     gatt::EventCallback callback, PVOID context, gatt::EventHandle* handle,
                                     ULONG flags) override;
  HRESULT BluetoothGATTUnregisterEvent(gatt::EventHandle handle, ULONG flags) override;
  HRESULT BluetoothGATTSetCharacteristicValue(HANDLE device, gatt::Characteristic* characteristic,
                                              gatt::CharacteristicValue* value, gatt::ReliableWriteContext context,
                                              ULONG flags) override;

 private:
  struct Registration {
    std::wstring path;
    std::vector<USHORT> characteristics;
    gatt::EventCallback callback = nullptr;
    PVOID context = nullptr;
  };

  // The peripheral an open handle belongs to; null, with `error` set, when there is none.
  const GattPeripheral* peripheral_of(HANDLE device, HRESULT& error) const;
  bool is_gatt_list(HDEVINFO set) const;

  mutable std::mutex gatt_mutex_;
  std::vector<GattPeripheral> peripherals_;
  std::map<HANDLE, std::wstring> gatt_handles_;
  // The other end of every handle given out, which sees the handle closed.
  std::vector<HANDLE> server_ends_;
  // Snapshots of the peripherals' paths, one per list made for the service class.
  std::map<HDEVINFO, std::vector<std::wstring>> gatt_lists_;
  std::uintptr_t next_list_ = 0x6a7000;
  std::map<gatt::EventHandle, Registration> registrations_;
  std::uintptr_t next_registration_ = 0x7e0000;
  std::vector<USHORT> last_registered_;
  GattFailures failures_;
  std::vector<ValueWrite> value_writes_;
  std::vector<DescriptorWrite> descriptor_writes_;
  std::function<void(const std::wstring&, const Bytes&)> on_value_written_;
};

}  // namespace dovod::test
