// Notifications of a GATT device on the Bluetooth daemon: the socket AcquireNotify hands over, or
// StartNotify and the characteristic's Value changes, and the report made of each notification.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Source/Linux/BluezConnection.h"
#include "Source/Linux/BluezGattDevice.h"
#include "dovod/LastError.h"
#include "dovod/xLog.h"

namespace dovod {
namespace {

constexpr const char* kGattReadTag = "BluezGattDevice";
constexpr const char* kGattReadFn = "dovod::BluezGattDevice::read_register";
// An attribute value is never longer than this; a notification that claims more is cut to it.
constexpr std::size_t kLongestGattValue = 512;

}  // namespace

// The acquired notification socket and the thread that reads it. The thread holds this record, so
// it may outlive the device when the device is closed from a read handler.
struct BluezGattDevice::NotifySocket {
  ~NotifySocket() {
    if (fd >= 0) ::close(fd);
    if (stop_fd >= 0) ::close(stop_fd);
  }

  void run(std::weak_ptr<BluezGattDevice> device) {
    Byte value[kLongestGattValue + 1];
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      const ssize_t n = ::read(fd, value, sizeof(value));
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        // The daemon closes the socket when the link drops; the bus learns of that on its own.
        xLog(kGattReadTag, LOG_INFO, "dovod::BluezGattDevice::notify", "BluezGattDevice notification socket closed, err=%d",
             n < 0 ? errno : 0);
        return;
      }
      auto owner = device.lock();
      if (!owner) return;
      owner->deliver(value, std::min(static_cast<std::size_t>(n), kLongestGattValue));
    }
  }

  void stop() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(stop_fd, &one, sizeof(one));
    if (!thread.joinable()) return;
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();
    } else {
      thread.join();
    }
  }

  int fd = -1;
  int stop_fd = -1;
  std::thread thread;
};

void BluezGattDevice::on_subscription_added(Subscriber<IHardwareDevice::Read>*, int) {
  std::lock_guard<std::mutex> lock(mutex_);
  subscribed_ = true;
  if (open_ && !read_registered_ && !read_register()) {
    xLog(kGattReadTag, LOG_WARNING, "dovod::BluezGattDevice::on_subscribe",
         "BluezGattDevice::on_subscribe could not register for reads");
  }
}

bool BluezGattDevice::notifications_acquired() {
  std::lock_guard<std::mutex> lock(mutex_);
  return socket_ != nullptr;
}

bool BluezGattDevice::read_register() {
  if (read_registered_) return true;
  if (target_.characteristic_path.empty()) return true;
  const std::string characteristic = target_.characteristic_path;

  // First choice: a socket of our own, which carries each notification as one datagram.
  int acquired = -1;
  connection_->with_bus([&](sd_bus* bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int r = sd_bus_call_method(bus, kBluezService, characteristic.c_str(), kBluezGattCharacteristicInterface,
                               "AcquireNotify", &error, &reply, "a{sv}", 0);
    BusMessage owned(reply);
    if (r < 0) {
      xLog(kGattReadTag, LOG_DEBUG, kGattReadFn, "GATT AcquireNotify refused (%d %s), using StartNotify", -r, bus_error_text(error));
      sd_bus_error_free(&error);
      return 0;
    }
    int fd = -1;
    std::uint16_t mtu = 0;
    r = sd_bus_message_read(reply, "hq", &fd, &mtu);
    if (r < 0 || fd < 0) {
      xLog(kGattReadTag, LOG_WARNING, kGattReadFn, "GATT AcquireNotify answered %s, not hq",
           sd_bus_message_get_signature(reply, 1) ? sd_bus_message_get_signature(reply, 1) : "?");
      return 0;
    }
    acquired = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    xLog(kGattReadTag, LOG_DEBUG, kGattReadFn, "GATT AcquireNotify gave a socket, mtu=%u", mtu);
    return 0;
  });
  if (acquired >= 0) {
    auto socket = std::make_shared<NotifySocket>();
    socket->fd = acquired;
    socket->stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (socket->stop_fd < 0) {
      set_last_error(ErrorCode::NotificationRegistrationFailed, static_cast<unsigned long>(errno), "eventfd failed");
      return false;
    }
    socket->thread = std::thread([socket, device = weak_from_this()] { socket->run(device); });
    socket_ = std::move(socket);
    read_registered_ = true;
    return true;
  }

  // Otherwise the daemon announces each notification as a change of the characteristic's Value.
  const std::string match = "type='signal',path='" + characteristic +
                            "',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',arg0='" +
                            kBluezGattCharacteristicInterface + "'";
  int failed = 0;
  std::string why;
  connection_->with_bus([&](sd_bus* bus) {
    int r = sd_bus_add_match(bus, &value_slot_, match.c_str(), &BluezGattDevice::on_value_changed, this);
    if (r < 0) {
      failed = -r;
      why = "match failed";
      return 0;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    r = sd_bus_call_method(bus, kBluezService, characteristic.c_str(), kBluezGattCharacteristicInterface,
                           "StartNotify", &error, nullptr, "");
    if (r < 0) {
      failed = -r;
      why = bus_error_text(error);
      sd_bus_error_free(&error);
      value_slot_ = sd_bus_slot_unref(value_slot_);
    }
    return 0;
  });
  if (failed) {
    set_last_error(ErrorCode::NotificationRegistrationFailed, static_cast<unsigned long>(failed), "StartNotify failed");
    xLog(kGattReadTag, LOG_ERROR, kGattReadFn, "GATT                     error setting notify (StartNotify -> %d %s)", failed,
         why.c_str());
    return false;
  }
  notify_started_ = true;
  read_registered_ = true;
  return true;
}

void BluezGattDevice::read_unregister(std::shared_ptr<NotifySocket> socket, sd_bus_slot* slot, bool started,
                                      const std::string& characteristic) {
  if (socket) socket->stop();
  if (!connection_ || (!slot && !started)) return;
  connection_->with_bus([&](sd_bus* bus) {
    sd_bus_slot_unref(slot);
    // Not waited for: the device may be gone already, and the daemon ends notifications for a
    // client that leaves anyway.
    if (started) {
      sd_bus_call_method_async(bus, nullptr, kBluezService, characteristic.c_str(), kBluezGattCharacteristicInterface,
                               "StopNotify", nullptr, nullptr, "");
    }
    return 0;
  });
}

int BluezGattDevice::on_value_changed(sd_bus_message* m, void* userdata, sd_bus_error*) {
  // Runs under the connection's lock on its event thread: the value is copied and delivered later.
  // As in the bus's handler, no strong reference is taken under the lock, and the members stay
  // until the destructor's close has taken the lock and ended this match.
  auto* device = static_cast<BluezGattDevice*>(userdata);
  const char* interface = nullptr;
  if (sd_bus_message_read_basic(m, SD_BUS_TYPE_STRING, &interface) < 0) return 0;
  if (sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sv}") < 0) return 0;
  int r = 0;
  while ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
    const char* name = nullptr;
    if (sd_bus_message_read_basic(m, SD_BUS_TYPE_STRING, &name) < 0) return 0;
    const char* contents = nullptr;
    if (sd_bus_message_peek_type(m, nullptr, &contents) < 0) return 0;
    if (name && std::strcmp(name, "Value") == 0 && contents && std::strcmp(contents, "ay") == 0) {
      if (sd_bus_message_enter_container(m, SD_BUS_TYPE_VARIANT, "ay") < 0) return 0;
      const void* data = nullptr;
      std::size_t size = 0;
      if (sd_bus_message_read_array(m, SD_BUS_TYPE_BYTE, &data, &size) < 0) return 0;
      const auto* bytes = static_cast<const Byte*>(data);
      Bytes value(bytes, bytes + std::min(size, kLongestGattValue));
      std::weak_ptr<BluezGattDevice> weak = device->weak_from_this();
      device->connection_->post([weak, value] {
        if (auto owner = weak.lock()) owner->deliver(value.data(), value.size());
      });
      if (sd_bus_message_exit_container(m) < 0) return 0;
    } else {
      if (name && std::strcmp(name, "Value") == 0) {
        xLog(kGattReadTag, LOG_DEBUG, "dovod::BluezGattDevice::on_value_changed", "Value of type %s ignored",
             contents ? contents : "?");
      }
      if (sd_bus_message_skip(m, "v") < 0) return 0;
    }
    if (sd_bus_message_exit_container(m) < 0) return 0;
  }
  return 0;
}

void BluezGattDevice::deliver(const Byte* value, std::size_t length) {
  Bytes report;
  report.reserve(std::max(kReportLength, length + 2));
  report.push_back(length > 7 ? 0x11 : 0x10);
  report.push_back(0xFF);
  report.insert(report.end(), value, value + length);
  if (report.size() < kReportLength) report.resize(kReportLength, 0);

  char line[256];
  int used = std::snprintf(line, sizeof(line), "-bt- 0x%x [R]: ", pid());
  for (Byte b : report) {
    if (used < 0 || static_cast<std::size_t>(used) + 4 > sizeof(line)) break;
    used += std::snprintf(line + used, sizeof(line) - used, "%02x ", b);
  }
  xLog(kGattReadTag, LOG_VERBOSE, "dovod::BluezGattDevice::deliver", "%s", line);

  const unsigned asked = static_cast<unsigned>(report.size());
  Producer<IHardwareDevice::Read>::produce(
      [report, asked](IHardwareDevice::Read* s) { s->onRead(report, false, 0, asked); },
      "BluezGattDevice::Read::onRead");
}

}  // namespace dovod
