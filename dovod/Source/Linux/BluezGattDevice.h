#pragma once
// One Bluetooth LE peripheral reached through the maker's GATT service on the Bluetooth daemon:
// requests are written to the protocol's characteristic with WriteValue and answers come back as
// its notifications, which are turned into the input reports a HID collection would have delivered
// (long or short report id, device index 0xFF, padded to 20 bytes). Notifications come through the
// socket that AcquireNotify hands over, read on a thread of the device's own, or, where the daemon
// does not offer that, through StartNotify and the characteristic's Value changes, which the
// connection's event thread delivers.
//
// Writes to the variable-length characteristic, which take no response, go through the socket that
// AcquireWrite hands over where the daemon offers one.
//
// Threads: any thread opens, closes and writes; writes complete on the caller's thread. onRead is
// produced on the notification thread or the connection's event thread. Nothing throws out of it.

#include <systemd/sd-bus.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Source/Linux/BluezObjects.h"
#include "dovod/IHardwareDevice.h"
#include "dovod/Producer.h"
#include "dovod/Subscriber.h"

namespace dovod {

class BluezConnection;
class BluezGattBus;

class BluezGattDevice : public IHardwareDevice,
                        public Producer<IHardwareDevice::Write>,
                        public Producer<IHardwareDevice::Read>,
                        public Producer<IHardwareDevice::Connect>,
                        public std::enable_shared_from_this<BluezGattDevice> {
 public:
  // A report built from a notification is at least this long.
  static constexpr std::size_t kReportLength = 20;
  // How long a write waits for the daemon's answer.
  static constexpr std::uint64_t kWriteLimitUsec = 10'000'000;

  // Nothing is opened here. `connection` may be null (no bus): the device then never opens.
  BluezGattDevice(std::weak_ptr<BluezGattBus> bus, std::shared_ptr<BluezConnection> connection,
                  BluezGattTarget target);
  ~BluezGattDevice() override;
  BluezGattDevice(const BluezGattDevice&) = delete;
  BluezGattDevice& operator=(const BluezGattDevice&) = delete;

  bool connected() override { return true; }
  // Fails with 72 while the device is destroyed, 32 for an empty path, 33 when there is no bus or
  // the device is no longer connected with the maker's service, or 6 when notifications cannot be
  // turned on for a Read subscriber.
  bool open() override;
  void close() override;
  // Fails with the open's code, 7 (not open), 75 (the bus announced the device's removal), 55 (no
  // protocol characteristic), 71 (under 2 bytes), 25 (over 20 bytes), 27 (blocking without
  // notifications) or 40 (the daemon refused the value, its errno as the system error).
  bool write(Bytes report, bool blocking) override;
  std::shared_ptr<IHardwareBus> bus() override;
  // The Device1 object's path in lower case.
  std::string path() override { return path_; }
  unsigned pid() override { return product_id_; }
  std::string product_name() override { return {}; }
  int bus_type() override { return 4; }
  bool verify_connection_following_timeout() override;

  unsigned vendor_id() const { return vendor_id_; }
  // Whether notifications come through an acquired socket (false: through Value changes).
  bool notifications_acquired();
  // Whether writes without response go through an acquired socket (false: through WriteValue).
  bool writes_acquired();

  // Builds the report of one notification's value and produces it.
  void deliver(const Byte* value, std::size_t length);

 protected:
  // A Read subscriber turns notifications on when the device is open.
  void on_subscription_added(Subscriber<IHardwareDevice::Read>* s, int delivery) override;

 private:
  struct NotifySocket;

  // Finds the characteristic again in the daemon's objects; false when the device is gone.
  bool open_gatt();
  // Turns notifications on: AcquireNotify, or StartNotify with a Value match. The device lock is
  // held.
  bool read_register();
  // Undoes read_register, for `characteristic`; called without the device lock once notifications
  // may have been delivered.
  void read_unregister(std::shared_ptr<NotifySocket> socket, sd_bus_slot* slot, bool started,
                       const std::string& characteristic);
  static int on_value_changed(sd_bus_message* m, void* userdata, sd_bus_error* error);
  // Asks once per open for the socket of writes without response. The device lock is held.
  void acquire_write();
  // Sends `value` as one write: through the acquired socket or with WriteValue of `type`. The errno
  // (0 on success) and, on failure, what failed.
  int send_value(const Bytes& value, const char* type, std::string& why);
  bool finish_write(Bytes report, ErrorCode code, unsigned long system_error, const char* what,
                    const char* message = nullptr);

  const std::weak_ptr<BluezGattBus> bus_;
  const std::shared_ptr<BluezConnection> connection_;
  const std::string path_;
  const unsigned vendor_id_;
  const unsigned product_id_;
  std::atomic<bool> destructing_{false};

  // Everything below; held for a whole write, so that close cannot end notifications under it,
  // and never while an event is produced.
  std::mutex mutex_;
  BluezGattTarget target_;
  bool open_ = false;
  bool got_gatt_info_ = false;
  bool subscribed_ = false;
  bool read_registered_ = false;
  std::shared_ptr<NotifySocket> socket_;
  sd_bus_slot* value_slot_ = nullptr;
  bool notify_started_ = false;
  // The socket AcquireWrite handed over for writes without response, asked for on the first such
  // write of an open; -1 when the daemon refused one, and WriteValue carries them.
  int write_socket_ = -1;
  std::size_t write_mtu_ = 0;
  bool write_acquire_tried_ = false;
};

}  // namespace dovod
