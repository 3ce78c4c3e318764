#pragma once
// The stand-in system with a Bluetooth stack: radios (device interfaces of the radio class that
// SetupAPI lists and that open as a handle BluetoothGetDeviceInfo accepts), the pairings each
// radio remembers with their link state, and the registry values of devices' hardware keys. The
// device tree is the base's: a Bluetooth device is a node of it whose parent is its radio's node.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ScriptedWin32System.h"

namespace dovod::test {

// {0850302a-b344-4fda-9be9-90576b8d46f0}
constexpr GUID kRadioInterfaceClass = {0x0850302a, 0xb344, 0x4fda, {0x9b, 0xe9, 0x90, 0x57, 0x6b, 0x8d, 0x46, 0xf0}};

struct ScriptedRadio {
  std::wstring path;
  DEVINST devnode = 0;
  std::wstring instance;
};

class ScriptedBluetoothSystem : public ScriptedWin32System {
 public:
  ~ScriptedBluetoothSystem() override;

  // The radio is listed and opens from now on; its node joins the device tree.
  void add_radio(const ScriptedRadio& radio);
  // The radio leaves: it is no longer listed, does not open, and its open handles answer nothing.
  void remove_radio(const std::wstring& path);
  // The radio of `radio_devnode` remembers `address` (or forgets it, with `remembered` false).
  void set_pairing(DEVINST radio_devnode, std::uint64_t address, bool remembered, bool connected,
                   const std::wstring& name = L"Vorn Keyboard");
  // A value of the hardware key of the device node.
  void set_registry_value(DEVINST devnode, const std::wstring& name, DWORD type, std::vector<BYTE> data);
  void set_registry_text(DEVINST devnode, const std::wstring& name, const std::wstring& text);
  void set_registry_address(DEVINST devnode, std::uint64_t address);
  // Registry keys opened and not closed.
  int open_keys() const;

  HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                     DWORD flags, HANDLE template_file) override;
  HDEVINFO SetupDiGetClassDevsW(const GUID* class_guid, PCWSTR enumerator, HWND parent, DWORD flags) override;
  BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) override;
  BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA info, const GUID* class_guid, DWORD index,
                                   PSP_DEVICE_INTERFACE_DATA interface_data) override;
  BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interface_data,
                                        PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD size, PDWORD required,
                                        PSP_DEVINFO_DATA info) override;
  BOOL SetupDiOpenDeviceInterfaceW(HDEVINFO set, PCWSTR path, DWORD flags,
                                   PSP_DEVICE_INTERFACE_DATA interface_data) override;
  BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA info) override;
  HKEY SetupDiOpenDevRegKey(HDEVINFO set, PSP_DEVINFO_DATA info, DWORD scope, DWORD profile, DWORD key_type,
                            REGSAM access) override;
  LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size) override;
  LSTATUS RegCloseKey(HKEY key) override;
  DWORD BluetoothGetDeviceInfo(HANDLE radio, BLUETOOTH_DEVICE_INFO* info) override;

 private:
  struct Pairing {
    bool remembered = false;
    bool connected = false;
    std::wstring name;
  };
  struct Value {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
  };

  const ScriptedRadio* find_radio(const std::wstring& path) const;

  mutable std::mutex bt_mutex_;
  std::vector<ScriptedRadio> radios_;
  // Radio handles given out, by the radio's devnode; a removed radio's handles stay, answering nothing.
  std::map<HANDLE, DEVINST> radio_handles_;
  std::map<DEVINST, std::map<std::uint64_t, Pairing>> pairings_;
  std::map<DEVINST, std::map<std::wstring, Value>> registry_;
  std::map<HKEY, DEVINST> keys_;
  std::uintptr_t next_key_ = 0x6e7000;
  // Radio lists made, with their paths and devnodes.
  std::map<HDEVINFO, std::vector<ScriptedRadio>> radio_lists_;
  std::uintptr_t next_list_ = 0x7a0000;
  // The interface-open lists made by SetupDiOpenDeviceInterfaceW for a radio path.
  std::map<HDEVINFO, DEVINST> opened_radio_sets_;
};

}  // namespace dovod::test
