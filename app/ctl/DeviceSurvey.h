#pragma once
// What dovodctl reports of the devices the library sees: each device's transport, ids, names, the
// receiver it hangs off, and the firmware entities it reports; for one device on request, its
// features. Everything here asks the devices through the library's public interface on the
// calling thread, which becomes the library's host thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dovod/IDevice.h"

namespace vorn::ctl {

struct FirmwareEntity {
  int entity = 0;
  int type = 0;          // 0 application, 1 bootloader, others as the device numbers them
  std::string prefix;    // three characters
  std::string version;   // four hexadecimal digits, as the device reports them
  std::string build;     // four hexadecimal digits
  bool running = false;
};

struct FeatureEntry {
  int id = 0;
  int index = 0;
  int version = 0;
  bool obsolete = false;
  bool hidden = false;       // hidden from software
  bool engineering = false;  // hidden engineering feature
};

struct DeviceSummary {
  int index = 0;  // from 1, in the library's order
  std::string path;
  std::string transport;  // "direct", "receiver", "bluetooth"
  unsigned vendor_id = 0;
  unsigned product_id = 0;
  std::string product_name;  // from the hardware (a receiver's name for the paired device)
  std::string name;          // from the device itself; empty when it cannot say
  bool connected = false;
  bool is_receiver = false;
  std::string mode;              // "application", "bootloader" or "unknown"
  std::string firmware_version;  // major.minor.build of the running entity; empty when unknown
  std::vector<FirmwareEntity> firmware;
  std::optional<int> receiver;  // the index of the receiver it hangs off
  int slot = 0;                 // the slot number behind its receiver, 0 when direct
  std::shared_ptr<dovod::IDevice> device;
};

// Turns on the library's buses (direct and receivers) and lists what they see; failure to start
// them answers false with `error` set. Without `ask`, only what the library knows already is
// filled in (index, path, transport, ids, receiver): no device is sent a request.
bool SurveyDevices(std::vector<DeviceSummary>& devices, std::string& error, bool ask = true);

// The device that DEVICE names: its index, or its path as the device gives it or as the text output
// shows it (a Windows path's backslashes doubled). Null when none does.
const DeviceSummary* FindDevice(const std::vector<DeviceSummary>& devices, const std::string& selector);

// The device's features, as its feature set lists them. False when it has none to list.
bool ReadFeatures(const DeviceSummary& device, std::vector<FeatureEntry>& features);

}  // namespace vorn::ctl
