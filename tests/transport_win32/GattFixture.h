#pragma once
// What the GATT tests put around a real HID bus and its GATT bus: the scripted system with one
// keyboard peripheral, a device manager whose configuration asks for the GATT bus, and helpers
// that send the window the device-change records Windows would.

#include <gtest/gtest.h>

#include <windows.h>

#include <dbt.h>

#include <memory>
#include <string>

#include "DeviceEventLogs.h"
#include "ScriptedGattSystem.h"
#include "Source/Windows/GattBus.h"
#include "Source/Windows/GattDevice.h"
#include "Source/Windows/PathText.h"
#include "Win32BusFakes.h"
#include "dovod/LastError.h"
#include "dovod/MakerValues.h"

namespace dovod::test {

// A manager that answers configuration items as set here.
class ConfiguredManager : public testing::RecordingManager {
 public:
  bool items[IDeviceManager::kConfigItemCount] = {};
  bool config_get(unsigned item, bool* value) override {
    if (item >= IDeviceManager::kConfigItemCount || !value) return false;
    *value = items[item];
    return true;
  }
};

// A HID bus on the scripted system.
class ScriptedHidBus : public Win32Bus {
 public:
  ScriptedHidBus(const std::shared_ptr<IDeviceManager>& manager, std::shared_ptr<IWin32System> system)
      : Win32Bus(manager), scripted_(std::move(system)) {}
  HWND window() {
    HWND window = nullptr;
    lazyStart(&window, nullptr);
    return window;
  }

 protected:
  std::shared_ptr<IWin32System> makeWin32System() override { return scripted_; }

 private:
  std::shared_ptr<IWin32System> scripted_;
};

inline GUID service_class() {
  const maker::Uuid& u = maker::kGattServiceUuid;
  GUID guid{u.data1, u.data2, u.data3, {}};
  for (int i = 0; i < 8; ++i) guid.Data4[i] = u.data4[i];
  return guid;
}

// A device-change record with room for a name, as Windows sends it.
struct InterfaceRecord {
  InterfaceRecord(const GUID& interface_class, const std::wstring& name) {
    header.dbcc_size = sizeof(InterfaceRecord);
    header.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    header.dbcc_classguid = interface_class;
    wcsncpy(header.dbcc_name, name.c_str(), 255);
  }
  DEV_BROADCAST_DEVICEINTERFACE_W header{};
  wchar_t room[256]{};
};

class GattFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_last_error();
    manager_->items[IDeviceManager::ble_monitor] = true;
    system_->add_peripheral(keyboard_);
    hid_->init();
    ASSERT_EQ(hid_->secondary_busses().size(), 1u);
    gatt_ = std::dynamic_pointer_cast<GattBus>(hid_->secondary_busses()[0]);
    ASSERT_TRUE(gatt_);
  }

  // A device for `peripheral` made as the GATT bus makes them, on a started bus.
  std::shared_ptr<GattDevice> device_for(const GattPeripheral& peripheral) {
    gatt_->lazyStart();
    return std::make_shared<GattDevice>(gatt_, hid_, system_, path_text(peripheral.path));
  }

  // The notification handle the HID bus registered for the device's most recent open.
  HDEVNOTIFY last_handle_notification(HANDLE* device) {
    for (const NotificationCall& call : system_->notification_calls()) {
      if (call.device_type != DBT_DEVTYP_HANDLE) continue;
      *device = call.device;
      last_notification_ = call.result;
    }
    return last_notification_;
  }

  void send_handle_removal(WPARAM event, HDEVNOTIFY notification, HANDLE device) {
    DEV_BROADCAST_HANDLE header{};
    header.dbch_size = sizeof(header);
    header.dbch_devicetype = DBT_DEVTYP_HANDLE;
    header.dbch_handle = device;
    header.dbch_hdevnotify = notification;
    SendMessageW(hid_->window(), WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&header));
  }

  GattPeripheral keyboard_ = maker_peripheral(maker::kKeyboardPid, MakerCharacteristics::FixedLength, 0xc8a1b2c3d4e5);
  std::shared_ptr<ScriptedGattSystem> system_ = std::make_shared<ScriptedGattSystem>();
  std::shared_ptr<ConfiguredManager> manager_ = std::make_shared<ConfiguredManager>();
  std::shared_ptr<ScriptedHidBus> hid_ = std::make_shared<ScriptedHidBus>(manager_, system_);
  std::shared_ptr<GattBus> gatt_;
  HDEVNOTIFY last_notification_ = nullptr;
};

}  // namespace dovod::test
