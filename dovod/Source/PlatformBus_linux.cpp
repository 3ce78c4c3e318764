#include "Source/PlatformBus.h"

#include "Source/Linux/BluezBluetoothBus.h"
#include "Source/Linux/BluezGattBus.h"
#include "Source/Linux/HidrawBus.h"
#include "dovod/IDeviceManager.h"
#include "dovod/xLog.h"

namespace dovod {

std::shared_ptr<IHardwareBus> make_platform_bus(const std::shared_ptr<IDeviceManager>& manager) {
  auto bus = make_hidraw_bus();
  bool ble_active = false;
  bool ble_monitor = false;
  if (manager) {
    manager->config_get(IDeviceManager::ble_active, &ble_active);
    manager->config_get(IDeviceManager::ble_monitor, &ble_monitor);
  }
  xLog(kHidrawBusTag, LOG_DEBUG, "dovod::make_platform_bus", "HidrawBus ble_active=%d ble_monitor=%d", ble_active,
       ble_monitor);
  // As on Windows, Bluetooth LE peripherals of the maker's GATT service come through a bus beside
  // the HID bus.
  if (ble_active || ble_monitor) bus->add_secondary_bus(make_bluez_gatt_bus());
  // Always, as on Windows: every hidraw device then reaches the manager through the pairing bus,
  // which joins the nodes of paired Bluetooth devices with their pairing. The HID bus owns this bus,
  // so it is held weakly here.
  std::weak_ptr<HidrawBus> weak = bus;
  bus->add_bluetooth_bus(make_bluez_bluetooth_bus([weak](const std::string& path) -> std::optional<HidrawNode> {
    auto hidraw = weak.lock();
    return hidraw ? hidraw->node_on_path(path) : std::nullopt;
  }));
  return bus;
}

}  // namespace dovod
