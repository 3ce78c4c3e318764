// Writing one report to a GATT device on the Bluetooth daemon: the checks in their order, the value
// the characteristic takes (the report without its report id and device index, in the
// characteristic's length rule), the kind of write each characteristic wants, and one onWrite for
// every call however it ends.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Source/GattValue.h"
#include "Source/Linux/BluezConnection.h"
#include "Source/Linux/BluezGattBus.h"
#include "Source/Linux/BluezGattDevice.h"
#include "dovod/LastError.h"
#include "dovod/xLog.h"

namespace dovod {
namespace {

constexpr const char* kGattWriteTag = "BluezGattDevice";
constexpr const char* kGattWriteFn = "dovod::BluezGattDevice::write";

}  // namespace

// Every path ends in exactly one finish_write, and so in one onWrite. The checks run in this
// order: open (which reopens a closed device), still open under the lock, present on the bus, has
// a characteristic, a length from 2 to 20 bytes, and notifications registered for a blocking
// write. For example, a 1-byte report fails as WriteTooShort and a 21-byte one as
// WriteExceedsCollectionSize.
bool BluezGattDevice::write(Bytes report, bool blocking) {
  xLog(kGattWriteTag, LOG_DEBUG, kGattWriteFn, "BluezGattDevice::write enter");
  if (!open()) {
    const LastError failed = last_error();
    xLog(kGattWriteTag, LOG_WARNING, kGattWriteFn, "BluezGattDevice::write exit (false, open failed)");
    return finish_write({}, failed.code, failed.system_error, nullptr, failed.message);
  }

  // Held until the value is sent, so close cannot end notifications or close the write socket
  // during the send. It is released before each finish_write because no event is produced under
  // it.
  std::unique_lock<std::mutex> lock(mutex_);
  // A close on another thread may have run between open() and taking the lock.
  if (!open_) {
    lock.unlock();
    return finish_write({}, ErrorCode::InvalidDeviceHandle, 0, "InvalidDeviceHandle");
  }
  auto bus = bus_.lock();
  // A bus that no longer exists counts as an announced removal.
  if (!bus || !bus->is_present(path_)) {
    lock.unlock();
    return finish_write({}, ErrorCode::FileHandleClosed, 0, "FileHandleClosed");
  }
  if (target_.characteristic_path.empty()) {
    lock.unlock();
    return finish_write({}, ErrorCode::NoGattCharacteristic, 0, "InvalidDeviceHandle - no characteristics");
  }
  if (report.size() <= 1) {
    lock.unlock();
    return finish_write({}, ErrorCode::WriteTooShort, 0, "WriteTooShort");
  }
  if (report.size() > kReportLength) {
    lock.unlock();
    return finish_write({}, ErrorCode::WriteExceedsCollectionSize, 0, "WriteExceedsCollectionSize");
  }
  // A blocking write waits for its answer as a notification, so it is refused when notifications
  // are not registered.
  if (blocking && !read_registered_) {
    lock.unlock();
    return finish_write({}, ErrorCode::WriteWithoutReadThread, 0, "CannotPerformWriteWithoutReadThreadRunning");
  }

  const bool fixed = target_.fixed_length;
  // Padding happens before the value is built, and the padded report is what onWrite carries on
  // success. A 7-byte report to the fixed-length characteristic is reported as 20 bytes, the last
  // 13 of them zero.
  if (fixed) report.resize(kReportLength, 0);
  const Bytes value = gatt_value_of(report, fixed, kReportLength);
  // The fixed-length characteristic is written with a response, the variable-length one without.
  const char* type = fixed ? "request" : "command";
  // Only writes without response use AcquireWrite, and it is asked for once per open, since only
  // close clears write_acquire_tried_.
  if (!fixed && !write_acquire_tried_) acquire_write();
  std::string why;
  const int failed = send_value(value, type, why);
  lock.unlock();
  if (failed) {
    xLog(kGattWriteTag, LOG_WARNING, kGattWriteFn, "GATT write failed (%d %s)", failed, why.c_str());
    return finish_write({}, ErrorCode::WriteFailed, static_cast<unsigned long>(failed), "WriteError",
                        "GATT write failed");
  }
  return finish_write(std::move(report), ErrorCode::None, 0, nullptr);
}

void BluezGattDevice::acquire_write() {
  write_acquire_tried_ = true;
  connection_->with_bus([&](sd_bus* bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int r = sd_bus_call_method(bus, kBluezService, target_.characteristic_path.c_str(),
                               kBluezGattCharacteristicInterface, "AcquireWrite", &error, &reply, "a{sv}", 0);
    BusMessage owned(reply);
    if (r < 0) {
      xLog(kGattWriteTag, LOG_DEBUG, kGattWriteFn, "GATT AcquireWrite refused (%d %s), using WriteValue", -r,
           bus_error_text(error));
      sd_bus_error_free(&error);
      return 0;
    }
    int fd = -1;
    std::uint16_t mtu = 0;
    r = sd_bus_message_read(reply, "hq", &fd, &mtu);
    if (r < 0 || fd < 0) {
      xLog(kGattWriteTag, LOG_WARNING, kGattWriteFn, "GATT AcquireWrite answered %s, not hq",
           sd_bus_message_get_signature(reply, 1) ? sd_bus_message_get_signature(reply, 1) : "?");
      return 0;
    }
    // The descriptor read from the reply belongs to the message, which is released on return, so a
    // close-on-exec duplicate at or above 3 is kept. If fcntl fails, write_socket_ stays -1 and
    // WriteValue carries the writes.
    write_socket_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    write_mtu_ = mtu;
    xLog(kGattWriteTag, LOG_DEBUG, kGattWriteFn, "GATT AcquireWrite gave a socket, mtu=%u", mtu);
    return 0;
  });
}

int BluezGattDevice::send_value(const Bytes& value, const char* type, std::string& why) {
  // The ATT header takes 3 bytes of the link's unit; a value that does not fit goes as a method call.
  if (write_socket_ >= 0 && value.size() + 3 <= write_mtu_) {
    // With write_mtu_ 23, a 20-byte value fits (20 + 3) and a 21-byte one goes through WriteValue.
    // A short or failed send fails this write without falling back to WriteValue.
    if (::send(write_socket_, value.data(), value.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(value.size())) {
      return 0;
    }
    const int error = errno;
    why = "AcquireWrite socket: " + std::string(std::strerror(error));
    // The daemon closes the socket when the link drops; the next open asks again.
    ::close(write_socket_);
    write_socket_ = -1;
    // A partial send need not set errno, so 0 becomes EIO to keep the result nonzero. Later writes
    // of this open use WriteValue, because write_acquire_tried_ stays set.
    return error ? error : EIO;
  }
  int failed = 0;
  connection_->with_bus([&](sd_bus* bus) {
    sd_bus_message* call = nullptr;
    int r = sd_bus_message_new_method_call(bus, &call, kBluezService, target_.characteristic_path.c_str(),
                                           kBluezGattCharacteristicInterface, "WriteValue");
    BusMessage owned(call);
    if (r >= 0) r = sd_bus_message_append_array(call, SD_BUS_TYPE_BYTE, value.data(), value.size());
    // The options dictionary has one entry, type, set to request or command.
    if (r >= 0) r = sd_bus_message_append(call, "a{sv}", 1, "type", "s", type);
    if (r < 0) {
      failed = -r;
      why = "message could not be built";
      return 0;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // Blocks the caller's thread for at most kWriteLimitUsec, which is 10 seconds.
    r = sd_bus_call(bus, call, kWriteLimitUsec, &error, &reply);
    BusMessage answered(reply);
    if (r < 0) {
      failed = -r;
      why = std::string("WriteValue: ") + bus_error_text(error);
      sd_bus_error_free(&error);
    }
    return 0;
  });
  return failed;
}

bool BluezGattDevice::writes_acquired() {
  std::lock_guard<std::mutex> lock(mutex_);
  return write_socket_ >= 0;
}

// The report is empty for every failure and is the sent, possibly padded, report on success. Runs
// without the device lock, so handlers may call back into the device.
bool BluezGattDevice::finish_write(Bytes report, ErrorCode code, unsigned long system_error, const char* what,
                                   const char* message) {
  if (what) xLog(kGattWriteTag, LOG_WARNING, kGattWriteFn, "BluezGattDevice::write exit (false, %s)", what);
  const auto error = static_cast<unsigned>(system_error);
  Producer<IHardwareDevice::Write>::produce(
      [report, code, error](IHardwareDevice::Write* s) { s->onWrite(report, code, error); },
      "BluezGattDevice::Write::onWrite");
  const bool ok = code == ErrorCode::None;
  // Set after the event, since a direct handler may have made failing calls of its own.
  if (!ok) set_last_error(code, system_error, message);
  xLog(kGattWriteTag, LOG_DEBUG, kGattWriteFn, "BluezGattDevice::write exit, ret=%d", ok ? 1 : 0);
  return ok;
}

}  // namespace dovod
