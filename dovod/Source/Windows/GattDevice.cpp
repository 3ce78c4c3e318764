/*
 * Reaches one GATT device by its interface path. open creates the file handle, on its first
 * success reads the services' matching characteristics and their configuration descriptors, then
 * hands the handle to the HID bus, which registers for its notifications and tracks it; while
 * subscribed_ it also registers for read events and undoes all of this when that fails. close
 * takes the handles under mutex_ and releases them outside it, so a second close returns early.
 * destructing_ refuses opens once destruction has begun.
 */
#include "Source/Windows/GattDevice.h"

#include <algorithm>

#include "Source/Windows/DovodException.h"
#include "Source/Windows/GattBus.h"
#include "Source/Windows/GattUuid.h"
#include "Source/Windows/PathText.h"
#include "Source/Windows/Win32Bus.h"
#include "dovod/LastError.h"
#include "dovod/xLog.h"
#include "platform/WideText_win32.h"

namespace dovod {
namespace {

constexpr const char* kTag = "GattDevice";
constexpr const char* kOpenFn = "dovod::GattDevice::open";
constexpr const char* kGattFn = "dovod::GattDevice::open_gatt";

// Sets LastError and logs, then answers false, so that open can return its result directly.
bool refuse_open(ErrorCode code, unsigned long system_error, const char* message, const char* why) {
  set_last_error(code, system_error, message);
  xLog(kTag, LOG_WARNING, kOpenFn, "GattDevice::open exit (false, %s)", why);
  return false;
}

// Prints the UUID in the usual GUID layout.
void log_uuid(const char* what, const gatt::Uuid& uuid, USHORT handle) {
  const GUID g = gatt::to_guid(uuid);
  xLog(kTag, LOG_DEBUG, kGattFn, "GATT %s {%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x} handle=0x%04x", what,
       g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
       g.Data4[7], handle);
}

// The records one of the GATT listing calls answers: the count first, then the records. `list`
// is called as list(count, buffer, &actual). A system that answers more than it was given room for
// is held to the room.
template <typename Record, typename List>
HRESULT list_records(List list, std::vector<Record>& out) {
  // The first call, with no room, asks the count; the second fills the records.
  USHORT count = 0;
  HRESULT result = list(0, nullptr, &count);
  // With nothing to list the probe's failure is passed on, and a successful probe counts as S_OK
  // with an empty list; a probe that fails but reports a count goes on to the second call.
  if (count == 0) return FAILED(result) ? result : S_OK;
  out.resize(count);
  USHORT actual = 0;
  result = list(count, out.data(), &actual);
  if (FAILED(result)) {
    out.clear();
    return result;
  }
  // A probe answering 3 and a fill reporting 5 leaves 3 records; a fill reporting 2 leaves 2.
  out.resize(std::min<std::size_t>(actual, out.size()));
  return S_OK;
}

}  // namespace

GattDevice::GattDevice(std::weak_ptr<GattBus> bus, std::weak_ptr<Win32Bus> hid_bus,
                       std::shared_ptr<IWin32System> system, std::string path)
    : bus_(std::move(bus)), hid_bus_(std::move(hid_bus)), system_(std::move(system)), path_(std::move(path)) {
  unsigned vendor = 0, product = 0;
  // When the path gives no identifiers both keep their defaults.
  if (ids_from_path(path_, vendor, product)) {
    vendor_id_ = vendor;
    product_id_ = product;
  }
}

GattDevice::~GattDevice() {
  // Set before close, so an open that reaches its check afterwards is refused.
  destructing_ = true;
  close();
}

std::shared_ptr<IHardwareBus> GattDevice::bus() { return bus_.lock(); }

bool GattDevice::open() {
  xLog(kTag, LOG_DEBUG, kOpenFn, "GattDevice::open enter");
  // Checked before the lock is taken.
  if (destructing_) return refuse_open(ErrorCode::NotAvailable, 0, nullptr, "already destructed");
  std::lock_guard<std::mutex> lock(mutex_);
  if (open_) {
    xLog(kTag, LOG_DEBUG, kOpenFn, "GattDevice::open exit (true, already open)");
    return true;
  }
  if (path_.empty()) return refuse_open(ErrorCode::NoPath, 0, nullptr, "no filepath");
  if (!system_) return refuse_open(ErrorCode::NotAvailable, 0, nullptr, "no system");

  // Overlapped and shared for reading and writing.
  HANDLE handle = system_->CreateFileW(platform::to_wide(path_).c_str(), GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return refuse_open(ErrorCode::OpenFailed, GetLastError(), "CreateFile failed", "CreateFile failed");
  }
  // The GATT information is read once per object; later opens reuse characteristics_ and
  // descriptors_.
  if (!got_gatt_info_) {
    xLog(kTag, LOG_DEBUG, kOpenFn, "GattDevice::open getting GATT info");
    bool read = false;
    try {
      read = open_gatt(handle);
    } catch (const DovodException& e) {
      CloseHandle(handle);
      e.store_as_last_error();
      xLog(kTag, LOG_WARNING, kOpenFn, "GattDevice::open exit (false, %s)", e.what());
      return false;
    }
    // got_gatt_info_ stays false with the lists emptied, so the next open reads them again.
    if (!read) {
      CloseHandle(handle);
      characteristics_.clear();
      descriptors_.clear();
      return refuse_open(ErrorCode::OpenFailed, 0, "open_gatt failed", "open_gatt error");
    }
    got_gatt_info_ = true;
    xLog(kTag, LOG_INFO, kOpenFn, "vid is %04x and pid is %04x", vendor_id_.load(), product_id_.load());
  } else {
    xLog(kTag, LOG_DEBUG, kOpenFn, "GattDevice::open already got GATT info");
  }

  auto hid = hid_bus_.lock();
  if (!hid) {
    CloseHandle(handle);
    return refuse_open(ErrorCode::NotAvailable, 0, nullptr, "bus gone");
  }
  // From here on the HID bus tracks the handle, which is then released through it rather than with
  // CloseHandle.
  HDEVNOTIFY notification = hid->registerDeviceNotificationAndTakeOwnershipOfHandle(handle);
  if (!notification) {
    // The registration's error is kept across the close and restored so that LastError reports it.
    const LastError error = last_error();
    CloseHandle(handle);
    set_last_error(error.code, error.system_error, error.message);
    xLog(kTag, LOG_WARNING, kOpenFn, "GattDevice::open exit (false, could not register device notification)");
    return false;
  }
  handle_ = handle;
  notification_ = notification;
  open_ = true;
  // One enable flag per kept descriptor, all off after each open.
  enabled_.assign(descriptors_.size(), false);
  // A device subscribed before is registered for read events again; if that fails, the
  // registration, handle and notification are taken back and released and the device is left
  // closed with the read error in LastError.
  if (subscribed_ && !read_register()) {
    const LastError error = last_error();
    const gatt::EventHandle event = event_handle_;
    const std::uintptr_t context = event_context_;
    event_handle_ = nullptr;
    event_context_ = 0;
    read_registered_ = false;
    open_ = false;
    read_unregister(event, context);
    hid->unregisterDeviceNotificationAndCloseTrackedHandle(notification_, handle_);
    handle_ = INVALID_HANDLE_VALUE;
    notification_ = nullptr;
    set_last_error(error.code, error.system_error, error.message);
    xLog(kTag, LOG_WARNING, kOpenFn, "GattDevice::open exit (false, could not register for read events)");
    return false;
  }
  xLog(kTag, LOG_INFO, kOpenFn, "GattDevice::open opened dev=%s", path_.c_str());
  return true;
}

void GattDevice::close() {
  static constexpr const char* kFn = "dovod::GattDevice::close";
  xLog(kTag, LOG_DEBUG, kFn, "GattDevice::close enter, dev=%s", path_.c_str());
  HANDLE handle = INVALID_HANDLE_VALUE;
  HDEVNOTIFY notification = nullptr;
  gatt::EventHandle event = nullptr;
  std::uintptr_t context = 0;
  {
    // Taking the handles under the lock makes exactly one of two racing closes release them.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_) return;
    open_ = false;
    read_registered_ = false;
    std::swap(handle, handle_);
    std::swap(notification, notification_);
    std::swap(event, event_handle_);
    std::swap(context, event_context_);
  }
  // Outside the lock: the system may wait for a notification under way, whose subscriber may write.
  read_unregister(event, context);
  // Without its HID bus the handle is closed already: the bus's window thread closes every handle
  // it still tracks on its way out.
  if (auto hid = hid_bus_.lock()) hid->unregisterDeviceNotificationAndCloseTrackedHandle(notification, handle);
  xLog(kTag, LOG_DEBUG, kFn, "GattDevice::close exit");
}

bool GattDevice::verify_connection_following_timeout() {
  auto bus = bus_.lock();
  // Without its bus there is no way to list again, and the device is taken as present.
  if (!bus) return true;
  return bus->verify_device_exists(path_);
}

// False only when the device lists no services; a service or characteristic whose listing fails is
// skipped, and the result is true even when no characteristic matched.
bool GattDevice::open_gatt(HANDLE handle) {
  std::vector<gatt::Service> services;
  const HRESULT listed = list_records<gatt::Service>(
      [&](USHORT count, gatt::Service* out, USHORT* actual) {
        return system_->BluetoothGATTGetServices(handle, count, out, actual, gatt::kFlagNone);
      },
      services);
  if (FAILED(listed) || services.empty()) {
    xLog(kTag, LOG_WARNING, kGattFn, "GATT     interface has no services (BluetoothGATTGetServices -> %lx)",
         static_cast<unsigned long>(listed));
    return false;
  }
  // Emptied before filling, so a repeated read never doubles the lists.
  characteristics_.clear();
  descriptors_.clear();
  for (gatt::Service& service : services) {
    log_uuid("    service", service.ServiceUuid, service.AttributeHandle);
    std::vector<gatt::Characteristic> characteristics;
    const HRESULT found = list_records<gatt::Characteristic>(
        [&](USHORT count, gatt::Characteristic* out, USHORT* actual) {
          return system_->BluetoothGATTGetCharacteristics(handle, &service, count, out, actual, gatt::kFlagNone);
        },
        characteristics);
    if (FAILED(found)) {
      xLog(kTag, LOG_WARNING, kGattFn, "GATT         no characteristics (BluetoothGATTGetCharacteristics -> %lx)",
           static_cast<unsigned long>(found));
      continue;
    }
    for (gatt::Characteristic& characteristic : characteristics) {
      log_uuid("        characteristic", characteristic.CharacteristicUuid, characteristic.AttributeHandle);
      // Each characteristic of either UUID is kept; fixed_length_ records the kind of the last one
      // kept.
      const bool fixed = gatt::same_uuid(characteristic.CharacteristicUuid, maker::kGattFixedLengthCharacteristicUuid);
      const bool variable =
          gatt::same_uuid(characteristic.CharacteristicUuid, maker::kGattVariableLengthCharacteristicUuid);
      if (!fixed && !variable) continue;
      xLog(kTag, LOG_INFO, kGattFn, "GATT             will use this characteristic is VXP GATT I/O (%s)",
           fixed ? "fixed length" : "variable length");
      characteristics_.push_back(characteristic);
      fixed_length_ = fixed;
      std::vector<gatt::Descriptor> descriptors;
      const HRESULT described = list_records<gatt::Descriptor>(
          [&](USHORT count, gatt::Descriptor* out, USHORT* actual) {
            return system_->BluetoothGATTGetDescriptors(handle, &characteristic, count, out, actual, gatt::kFlagNone);
          },
          descriptors);
      if (FAILED(described)) {
        xLog(kTag, LOG_WARNING, kGattFn, "GATT                 no descriptors (BluetoothGATTGetDescriptors -> %lx)",
             static_cast<unsigned long>(described));
        continue;
      }
      for (const gatt::Descriptor& descriptor : descriptors) {
        log_uuid("            descriptor", descriptor.DescriptorUuid, descriptor.AttributeHandle);
        // Only the Client Characteristic Configuration descriptors are kept, in one flat list for
        // all kept characteristics.
        if (descriptor.DescriptorType != gatt::DescriptorType::ClientCharacteristicConfiguration) continue;
        xLog(kTag, LOG_INFO, kGattFn, "GATT                     will use this descriptor to enable VXP GATT");
        descriptors_.push_back(descriptor);
      }
    }
  }
  return true;
}

}  // namespace dovod
