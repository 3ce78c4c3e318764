#pragma once
// A stand-in for the Bluetooth daemon on a private bus: it owns org.bluez and serves one connected
// Bluetooth LE peripheral of the maker (Device1, the maker's GattService1 and its fixed-length
// protocol GattCharacteristic1) backed by a hardware device of the simulator. Values written to the
// characteristic reach the simulated keyboard as long reports; its reports go back as notifications
// through the socket AcquireNotify hands out. A restart of the keyboard drops the link as a real
// peripheral's does: Connected turns false and the service's objects leave, then all come back.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <systemd/sd-bus.h>

#include "dovod/IHardwareDevice.h"
#include "dovod/Subscriber.h"

namespace dovod {
class BluezConnection;
}

namespace vorn::testing {

class BluezStandIn : public dovod::Subscriber<dovod::IHardwareDevice::Read>,
                     public dovod::Subscriber<dovod::IHardwareDevice::Connect>,
                     public std::enable_shared_from_this<BluezStandIn> {
 public:
  struct Options {
    std::string address = "C8:A1:B2:C3:D4:E5";
  };

  static std::shared_ptr<BluezStandIn> create(const std::string& bus_address,
                                              std::shared_ptr<dovod::IHardwareDevice> keyboard, Options options);
  ~BluezStandIn() override;

  // Opens the keyboard, takes the daemon's name and offers the peripheral, connected. False when any
  // of it failed.
  bool start();

  std::string device_path() const;
  int written() const { return written_; }
  int departures() const { return departures_; }

  void onRead(dovod::Bytes report, bool relayed, unsigned error, unsigned length) override;
  void onConnect(std::shared_ptr<dovod::IHardwareDevice> device) override;
  void onDisconnect(std::shared_ptr<dovod::IHardwareDevice> device) override;

  // The handlers of the served objects; public for the tables that name them.
  static int get_property(sd_bus* bus, const char* path, const char* interface, const char* property,
                          sd_bus_message* reply, void* userdata, sd_bus_error* error);
  static int write_value(sd_bus_message* m, void* userdata, sd_bus_error* error);
  static int read_value(sd_bus_message* m, void* userdata, sd_bus_error* error);
  static int acquire_notify(sd_bus_message* m, void* userdata, sd_bus_error* error);
  static int no_op(sd_bus_message* m, void* userdata, sd_bus_error* error);

 private:
  BluezStandIn(std::shared_ptr<dovod::IHardwareDevice> keyboard, Options options);
  std::string service_path() const;
  std::string characteristic_path() const;
  // Under the connection's lock: the service's objects arrive or leave, then Connected changes.
  void link(sd_bus* bus, bool up);
  void close_notify_socket();

  const std::shared_ptr<dovod::IHardwareDevice> keyboard_;
  const Options options_;
  std::shared_ptr<dovod::BluezConnection> connection_;
  // Used under the connection's lock only.
  bool connected_ = false;
  std::vector<sd_bus_slot*> device_slots_;
  std::vector<sd_bus_slot*> service_slots_;

  std::mutex notify_mutex_;
  int notify_socket_ = -1;
  std::atomic<int> written_{0};
  std::atomic<int> departures_{0};
};

}  // namespace vorn::testing
