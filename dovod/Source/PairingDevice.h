#pragma once
// A device of the bus beneath a pairing bus, joined with the Bluetooth state of the device when it
// is reached over Bluetooth. For any other device the wrapper is transparent: kind, connection,
// I/O, events and queries are those of the wrapped device. A Bluetooth device outlives its HID
// collection while its pairing lasts: the collection may leave (the link dropped) and come back as
// a new object, and the wrapper stays the one device the manager holds.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "dovod/IBluetoothDevice.h"
#include "dovod/IHardwareBus.h"
#include "dovod/IHardwareDevice.h"
#include "dovod/Producer.h"
#include "dovod/Subscriber.h"

namespace dovod {

class PairingDevice : public IHardwareDevice,
                      public Producer<IHardwareDevice::Write>,
                      public Producer<IHardwareDevice::Read>,
                      public Producer<IHardwareDevice::Connect>,
                      public Subscriber<IHardwareDevice::Read>,
                      public Subscriber<IHardwareDevice::Write>,
                      public Subscriber<IHardwareDevice::Connect>,
                      public Subscriber<IBluetoothDevice::BtConnect>,
                      public Subscriber<IBluetoothDevice::BtUnpair>,
                      public std::enable_shared_from_this<PairingDevice> {
 public:
  // Called with the device's path when its Bluetooth stack reports the pairing gone.
  using UnpairedCall = std::function<void(const std::string& path)>;

  // `bluetooth` is empty for a device that no Bluetooth bus claims. Starts following the Bluetooth
  // device's events; nothing is opened.
  static std::shared_ptr<PairingDevice> create(std::weak_ptr<IHardwareBus> bus, std::shared_ptr<IHardwareDevice> inner,
                                               std::shared_ptr<IBluetoothDevice> bluetooth, UnpairedCall unpaired);
  PairingDevice(std::weak_ptr<IHardwareBus> bus, std::shared_ptr<IHardwareDevice> inner,
                std::shared_ptr<IBluetoothDevice> bluetooth, UnpairedCall unpaired);
  ~PairingDevice() override;
  PairingDevice(const PairingDevice&) = delete;
  PairingDevice& operator=(const PairingDevice&) = delete;

  bool is_bluetooth() const { return bluetooth_ != nullptr; }
  const std::shared_ptr<IBluetoothDevice>& bluetooth() const { return bluetooth_; }
  // The radio of the pairing; the last one the stack named when it names none now.
  std::string radio();
  // The wrapped device; empty while a Bluetooth device's collection is away.
  std::shared_ptr<IHardwareDevice> inner();
  // The collection left while the pairing stays: closes and drops it and reports a disconnection.
  void detach();
  // The collection of a detached device came back: it takes the old one's place, opened when the
  // device was open, with the listeners of the device, and a connection is reported.
  void reattach(std::shared_ptr<IHardwareDevice> inner);

  // Transparent devices: the wrapped device's answer. Bluetooth devices: also the link is up.
  bool connected() override;
  // A detached Bluetooth device answers true and opens its collection when it comes back.
  bool open() override;
  void close() override;
  // Fails with `ErrorCode::NotConnected` (5) while no collection is attached.
  bool write(Bytes report, bool blocking) override;
  std::shared_ptr<IHardwareBus> bus() override { return bus_.lock(); }
  std::string path() override { return path_; }
  // The attached collection's answers, which some learn only when first opened; while detached, the
  // last ones it gave.
  unsigned pid() override;
  std::string product_name() override;
  // The wrapped device's kind, or 2 (Bluetooth) / 3 (Bluetooth Low Energy) for a paired device.
  int bus_type() override;
  int slot_value() override;
  int device_index() override;
  void before_synchronous_command() override;
  int command_timeout_ms() override;
  int transport_detail() override;
  void set_transport_option(int value) override;
  int receiver_detail() override;
  // False while the Bluetooth stack reports the link down; otherwise the wrapped device's answer.
  bool verify_connection_following_timeout() override;
  std::string combine_key() override;
  int piece_bits() override;
  int expected_pieces() override;
  int report_length() override;

  // Listening to the device listens to the wrapped collection (direct delivery) while anyone listens.
  bool subscribe(Subscriber<IHardwareDevice::Read>* s, int delivery) override;
  void unsubscribe(Subscriber<IHardwareDevice::Read>* s) override;
  bool subscribe(Subscriber<IHardwareDevice::Write>* s, int delivery) override;
  void unsubscribe(Subscriber<IHardwareDevice::Write>* s) override;
  bool subscribe(Subscriber<IHardwareDevice::Connect>* s, int delivery) override;
  void unsubscribe(Subscriber<IHardwareDevice::Connect>* s) override;

  // Relayed from the wrapped collection, on its thread.
  void onRead(Bytes report, bool relayed, unsigned error, unsigned length) override;
  void onWrite(Bytes report, ErrorCode error, unsigned system_error) override;
  void onConnect(std::shared_ptr<IHardwareDevice> device) override;
  void onDisconnect(std::shared_ptr<IHardwareDevice> device) override;

  // From the Bluetooth stack, on its thread.
  void onBtConnect() override;
  void onBtDisconnect() override;
  void onBtPairingResolve() override;
  void onBtUnpair() override;

 protected:
  bool on_subscribe(Subscriber<IHardwareDevice::Read>* s) override;
  bool on_subscribe(Subscriber<IHardwareDevice::Write>* s) override;
  bool on_subscribe(Subscriber<IHardwareDevice::Connect>* s) override;

 private:
  void start();
  template <class E>
  bool listen_to(const std::shared_ptr<IHardwareDevice>& inner, bool& flag);
  template <class E>
  void stop_listening(bool& flag);
  // Produces onConnect or onDisconnect when the joined connection state changed since last told.
  void announce_connection_state();
  bool fail_write(ErrorCode code);

  const std::weak_ptr<IHardwareBus> bus_;
  const std::shared_ptr<IBluetoothDevice> bluetooth_;
  const UnpairedCall unpaired_;
  const std::string path_;
  const int kind_;

  std::atomic<bool> bt_connected_{true};

  // Serialises every change of the subscriptions to the wrapped device, and swaps of it.
  std::recursive_mutex subscription_mutex_;
  // Guards inner_, pid_, product_name_, radio_, open_wanted_ and announced_connected_; nothing is
  // called while held.
  std::mutex state_mutex_;
  std::shared_ptr<IHardwareDevice> inner_;
  unsigned pid_ = 0;
  std::string product_name_;
  std::string radio_;
  bool open_wanted_ = false;
  bool announced_connected_ = false;
  bool reading_ = false;
  bool logging_writes_ = false;
  bool relaying_connect_ = false;
};

}  // namespace dovod
