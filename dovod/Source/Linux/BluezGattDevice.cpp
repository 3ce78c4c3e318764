/*
 * Covers the lifecycle of one GATT device. Open finds the maker's characteristic again in the
 * daemon's managed objects and, when a Read subscriber came first, turns notifications on. Close
 * takes the open state out under the device lock and ends notifications after releasing it, and
 * the timeout check is handed to the bus. Open and close both guard on open_ under mutex_, so a
 * second open returns true at once and a second close does nothing; write relies on this by
 * calling open on every call. Each refusal sets LastError and logs its reason.
 */
#include "Source/Linux/BluezGattDevice.h"

#include <unistd.h>

#include <cctype>

#include "Source/Linux/BluezConnection.h"
#include "Source/Linux/BluezGattBus.h"
#include "dovod/LastError.h"
#include "dovod/xLog.h"

namespace dovod {
namespace {

constexpr const char* kGattDeviceTag = "BluezGattDevice";
constexpr const char* kGattOpenFn = "dovod::BluezGattDevice::open";

// Sets LastError first, then logs, and always returns false, so each refusal in open is a single
// return.
bool refuse_gatt_open(ErrorCode code, unsigned long system_error, const char* message, const char* why) {
  set_last_error(code, system_error, message);
  xLog(kGattDeviceTag, LOG_WARNING, kGattOpenFn, "BluezGattDevice::open exit (false, %s)", why);
  return false;
}


}  // namespace

// The initializers read `target` before target_ moves from it, which holds only because target_ is
// declared after path_, vendor_id_ and product_id_. path_ is lowered so that it matches the
// lowered paths compared in open_gatt.
BluezGattDevice::BluezGattDevice(std::weak_ptr<BluezGattBus> bus, std::shared_ptr<BluezConnection> connection,
                                 BluezGattTarget target)
    : bus_(std::move(bus)),
      connection_(std::move(connection)),
      path_(lower_text(target.device_path)),
      vendor_id_(target.vendor_id),
      product_id_(target.product_id),
      target_(std::move(target)) {}

// destructing_ is set before close, so an open from a handler during destruction is refused with
// NotAvailable. Close then ends the Value match, whose handler holds a raw pointer to this device.
BluezGattDevice::~BluezGattDevice() {
  destructing_ = true;
  close();
}

std::shared_ptr<IHardwareBus> BluezGattDevice::bus() { return bus_.lock(); }

bool BluezGattDevice::open() {
  xLog(kGattDeviceTag, LOG_DEBUG, kGattOpenFn, "BluezGattDevice::open enter");
  if (destructing_) return refuse_gatt_open(ErrorCode::NotAvailable, 0, nullptr, "already destructed");
  std::lock_guard<std::mutex> lock(mutex_);
  if (open_) {
    xLog(kGattDeviceTag, LOG_DEBUG, kGattOpenFn, "BluezGattDevice::open exit (true, already open)");
    return true;
  }
  if (path_.empty()) return refuse_gatt_open(ErrorCode::NoPath, 0, nullptr, "no filepath");
  if (!connection_ || connection_->broken()) return refuse_gatt_open(ErrorCode::OpenFailed, 0, "no D-Bus connection", "no bus");
  xLog(kGattDeviceTag, LOG_DEBUG, kGattOpenFn, got_gatt_info_ ? "BluezGattDevice::open already got GATT info"
                                                : "BluezGattDevice::open getting GATT info");
  // Runs on every open that finds the device closed, whatever got_gatt_info_ says; that flag only
  // picks the log line above.
  if (!open_gatt()) return refuse_gatt_open(ErrorCode::OpenFailed, 0, "open_gatt failed", "open_gatt error");
  got_gatt_info_ = true;
  open_ = true;
  // A Read subscriber that arrived while the device was closed is served now. On failure the
  // partial registration is taken apart as close would, and read_register's LastError is restored
  // after the undo so the caller sees that failure.
  if (subscribed_ && !read_register()) {
    const LastError error = last_error();
    open_ = false;
    auto socket = std::move(socket_);
    sd_bus_slot* slot = value_slot_;
    value_slot_ = nullptr;
    const bool started = notify_started_;
    notify_started_ = false;
    read_unregister(std::move(socket), slot, started, target_.characteristic_path);
    set_last_error(error.code, error.system_error, error.message);
    xLog(kGattDeviceTag, LOG_WARNING, kGattOpenFn, "BluezGattDevice::open exit (false, could not register for read events)");
    return false;
  }
  xLog(kGattDeviceTag, LOG_INFO, kGattOpenFn, "BluezGattDevice::open opened dev=%s", path_.c_str());
  return true;
}

bool BluezGattDevice::open_gatt() {
  static constexpr const char* kFn = "dovod::BluezGattDevice::open_gatt";
  // The daemon may have made new objects for the service since the device was found (a reconnection
  // resolves the services again), so the characteristic is looked up on every open.
  BluezObjects objects;
  bool listed = false;
  // The whole object tree is fetched in one call. A failed call or an unreadable reply leaves
  // listed false, and the open fails.
  connection_->with_bus([&](sd_bus* bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int r = call_get_managed_objects(bus, &error, &reply);
    BusMessage owned(reply);
    if (r < 0) {
      xLog(kGattDeviceTag, LOG_WARNING, kFn, "GATT     interface has no services (GetManagedObjects -> %d %s)", -r,
           bus_error_text(error));
      sd_bus_error_free(&error);
      return 0;
    }
    listed = read_managed_objects(reply, objects);
    return 0;
  });
  if (!listed) return false;
  // The first target whose lowered device path equals path_ wins. Only its paths and length rule
  // replace target_, so the vendor and product ids keep their construction values.
  for (const BluezGattTarget& target : maker_gatt_targets(objects)) {
    if (lower_text(target.device_path) != path_) continue;
    target_.device_path = target.device_path;
    target_.characteristic_path = target.characteristic_path;
    target_.fixed_length = target.fixed_length;
    xLog(kGattDeviceTag, LOG_INFO, kFn, "GATT             will use this characteristic is VXP GATT I/O (%s): %s",
         target.fixed_length ? "fixed length" : "variable length", target.characteristic_path.c_str());
    return true;
  }
  xLog(kGattDeviceTag, LOG_WARNING, kFn, "GATT     device %s is not connected with the maker's service", path_.c_str());
  return false;
}

void BluezGattDevice::close() {
  static constexpr const char* kFn = "dovod::BluezGattDevice::close";
  xLog(kGattDeviceTag, LOG_DEBUG, kFn, "BluezGattDevice::close enter, dev=%s", path_.c_str());
  std::shared_ptr<NotifySocket> socket;
  sd_bus_slot* slot = nullptr;
  bool started = false;
  std::string characteristic;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Nothing is undone when the device is not open, so close after close, or the destructor after
    // an explicit close, does nothing.
    if (!open_) return;
    characteristic = target_.characteristic_path;
    open_ = false;
    read_registered_ = false;
    socket = std::move(socket_);
    std::swap(slot, value_slot_);
    std::swap(started, notify_started_);
    // The write socket is closed and write_acquire_tried_ cleared, so the next open asks for
    // AcquireWrite again.
    if (write_socket_ >= 0) ::close(write_socket_);
    write_socket_ = -1;
    write_acquire_tried_ = false;
  }
  // Outside the lock: a notification under way may be in a subscriber that writes.
  read_unregister(std::move(socket), slot, started, characteristic);
  xLog(kGattDeviceTag, LOG_DEBUG, kFn, "BluezGattDevice::close exit");
}

// With the bus gone there is nothing to list, and true (nothing known) is returned.
bool BluezGattDevice::verify_connection_following_timeout() {
  auto bus = bus_.lock();
  if (!bus) return true;
  return bus->verify_device_exists(path_);
}

}  // namespace dovod
