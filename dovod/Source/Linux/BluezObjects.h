#pragma once
// What the Bluetooth daemon's object tree says about its adapters, its devices and the maker's GATT
// peripherals: the reply of ObjectManager.GetManagedObjects read into plain records, and the devices
// among them that offer the maker's service. Every value comes from another process, so each property is taken only in
// the type it must have; one of another type counts as absent.

#include <systemd/sd-bus.h>

#include <string>
#include <vector>

#include "dovod/MakerValues.h"

namespace dovod {

inline constexpr const char* kBluezService = "org.bluez";
inline constexpr const char* kBluezAdapterInterface = "org.bluez.Adapter1";
inline constexpr const char* kBluezDeviceInterface = "org.bluez.Device1";
inline constexpr const char* kBluezGattServiceInterface = "org.bluez.GattService1";
inline constexpr const char* kBluezGattCharacteristicInterface = "org.bluez.GattCharacteristic1";

struct BluezObjects {
  struct Device {
    std::string path;
    bool connected = false;
    std::string modalias;
    std::string address;
    bool paired = false;
    // The Adapter1 object the device belongs to.
    std::string adapter;
    std::string alias;
    std::vector<std::string> uuids;
  };
  struct Service {
    std::string path;
    std::string uuid;
    std::string device;
  };
  struct Characteristic {
    std::string path;
    std::string uuid;
    std::string service;
  };
  // Adapter1 object paths.
  std::vector<std::string> adapters;
  std::vector<Device> devices;
  std::vector<Service> services;
  std::vector<Characteristic> characteristics;
};

// One connected device that offers the maker's service with at least one protocol characteristic.
struct BluezGattTarget {
  std::string device_path;
  unsigned vendor_id = 0;
  unsigned product_id = 0;
  // The characteristic written to and notified from; the fixed-length kind when both are offered.
  std::string characteristic_path;
  bool fixed_length = false;
};

// Calls GetManagedObjects on the daemon without starting it: a machine whose daemon is not running
// has no devices, and asking must not start it. sd-bus's result, with the error and reply filled.
int call_get_managed_objects(sd_bus* bus, sd_bus_error* error, sd_bus_message** reply);

// Reads a GetManagedObjects reply (a{oa{sa{sv}}}); false when it is not of that form.
bool read_managed_objects(sd_bus_message* reply, BluezObjects& out);

std::vector<BluezGattTarget> maker_gatt_targets(const BluezObjects& objects);

// "usb:v3A7CpB3F1d0100" and "bluetooth:v..." name the vendor and product in hexadecimal.
bool ids_from_modalias(const std::string& modalias, unsigned& vendor, unsigned& product);

// Object paths and UUIDs are compared in lower case.
std::string lower_text(std::string text);

// A UUID in the lower-case text form the daemon uses.
std::string uuid_text(const maker::Uuid& uuid);

}  // namespace dovod
