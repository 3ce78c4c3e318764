#pragma once
// A Bluetooth bus as the pairing bus sees it: the computer's Bluetooth stack, which knows the radios,
// the pairings and which HID collections belong to a paired device. Every implementation also
// derives from Producer<IBluetoothBus::RadioArrivalRemovalInternal> and
// Producer<IBluetoothBus::RadioArrivalRemovalExternal>.
//
// Threads: the operations may be called on any thread; radio events are produced on the thread
// that learns of the change (the HID bus's window thread on Windows).

#include <memory>
#include <string>

#include "dovod/DevBroadcastHdr.h"

namespace dovod {

class IBluetoothDevice;

class IBluetoothBus {
 public:
  // `radio` is the radio's identifier, the same text that IBluetoothDevice::connected_radio answers.
  // The internal events are for the bus's own Bluetooth devices, the external ones for its users;
  // for a removal the devices hear of it first.
  class RadioArrivalRemovalInternal {
   public:
    virtual ~RadioArrivalRemovalInternal() = default;
    virtual void onRadioArrival(std::string radio) {}
    virtual void onRadioRemoval(std::string radio) {}
  };
  class RadioArrivalRemovalExternal {
   public:
    virtual ~RadioArrivalRemovalExternal() = default;
    virtual void onRadioArrival(std::string radio) {}
    virtual void onRadioRemoval(std::string radio) {}
  };

  virtual ~IBluetoothBus() = default;

  // Whether a paired Bluetooth device is reachable through the HID collection at `path`.
  virtual bool device_paired_on_path(const std::string& path) = 0;

  virtual void process_wm_devicechange(unsigned event, const DEV_BROADCAST_HDR* header) {}

  // The Bluetooth side of the device behind the HID collection at `path`, one object per pairing:
  // asking again for the same device answers the same object. Empty when no pairing of this bus
  // reaches the collection.
  virtual std::shared_ptr<IBluetoothDevice> device_on_path(const std::string& path) { return nullptr; }
};

}  // namespace dovod
