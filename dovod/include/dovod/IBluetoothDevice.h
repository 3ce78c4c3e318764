#pragma once
// One paired Bluetooth device as its Bluetooth bus sees it: its pairing, the radio that reaches it
// and whether its link is up. Every implementation also derives from
// Producer<IBluetoothDevice::BtConnect> and Producer<IBluetoothDevice::BtUnpair>.
//
// Threads: the operations may be called on any thread and answer from the stack without waiting
// for the device; events are produced on the thread that learns of the change.

#include <string>

namespace dovod {

class IBluetoothDevice {
 public:
  class BtConnect {
   public:
    virtual ~BtConnect() = default;
    // The link came up, or went down while the pairing stays.
    virtual void onBtConnect() {}
    virtual void onBtDisconnect() {}
    // The radio that reaches the device became known after the device was first seen.
    virtual void onBtPairingResolve() {}
  };

  class BtUnpair {
   public:
    virtual ~BtUnpair() = default;
    // The pairing is gone: removed by the user or lost with its radio.
    virtual void onBtUnpair() {}
  };

  virtual ~IBluetoothDevice() = default;

  // Whether the link is up now, as last learnt from the stack.
  virtual bool connected() = 0;
  // The identifier of the radio the device is paired through; empty while unknown.
  virtual std::string connected_radio() = 0;
  // Asks the stack again; false once the pairing is gone (and BtUnpair has been produced).
  virtual bool verify_pairing() = 0;
  // Whether the radio of the pairing is present.
  virtual bool radio_present() = 0;
  virtual std::string name() = 0;
  // True for a Bluetooth Low Energy device (transport kind 3), false for classic Bluetooth (2).
  virtual bool low_energy() { return false; }
  // Asked after a request went unanswered: true while the stack still reports the link up.
  virtual bool verify_connection_following_timeout() { return connected(); }
};

}  // namespace dovod
