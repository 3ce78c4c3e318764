// Notifications of a GATT device: the value-changed registration, the client configuration
// descriptors that turn notifications on, and the reports made of each notification.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "Source/Windows/DovodException.h"
#include "Source/Windows/GattDevice.h"
#include "dovod/LastError.h"
#include "dovod/xLog.h"

namespace dovod {
namespace {

constexpr const char* kTag = "GattDevice";
constexpr const char* kReadFn = "dovod::GattDevice::read_register";
// An attribute value is never longer than this; a notification that claims more is cut to it.
constexpr std::size_t kLongestValue = 512;

// The callback's context is a number looked up here rather than a pointer to the device: the
// Bluetooth stack may call after the device has ended its registration, or has gone.
class Registrations {
 public:
  // Numbers start at 1 and only grow, so 0 never names a registration, which read_unregister uses
  // to skip the table. A removed number is never handed out again, so a late callback carrying it
  // finds nothing.
  std::uintptr_t add(std::weak_ptr<GattDevice> device) {
    std::lock_guard<std::mutex> lock(mutex_);
    devices_[++last_] = std::move(device);
    return last_;
  }
  void remove(std::uintptr_t context) {
    std::lock_guard<std::mutex> lock(mutex_);
    devices_.erase(context);
  }
  // Answers null both for a number already removed and for a device that no longer has an owner.
  // The returned shared pointer keeps the device alive while its notification is delivered.
  std::shared_ptr<GattDevice> find(std::uintptr_t context) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = devices_.find(context);
    return it == devices_.end() ? nullptr : it->second.lock();
  }

 private:
  std::mutex mutex_;
  std::uintptr_t last_ = 0;
  std::map<std::uintptr_t, std::weak_ptr<GattDevice>> devices_;
};

// A function-local static is initialised once even when the first calls come from several threads
// at once.
Registrations& registrations() {
  static Registrations* const all = new Registrations;  // outlives every stack thread's last call
  return *all;
}

}  // namespace

// subscribed_ is recorded even while the device is closed. A failed registration is only logged,
// and LastError keeps what read_register set.
void GattDevice::on_subscription_added(Subscriber<IHardwareDevice::Read>*, int) {
  std::lock_guard<std::mutex> lock(mutex_);
  subscribed_ = true;
  if (open_ && !read_registered_ && !read_register()) {
    xLog(kTag, LOG_WARNING, "dovod::GattDevice::on_subscribe", "GattDevice::on_subscribe could not register for reads");
  }
}

bool GattDevice::read_register() {
  // Once registered, only descriptors whose notifications are still off are written, so a repeated
  // call does no work.
  if (read_registered_) return read_enable();
  if (characteristics_.empty()) return true;
  // The registration record holds every kept characteristic, one after the other.
  const std::size_t size = offsetof(gatt::ValueChangedRegistration, Characteristics) +
                           characteristics_.size() * sizeof(gatt::Characteristic);
  // std::max keeps the buffer at least as large as the record type itself, whatever the offset sum
  // gives.
  std::vector<std::byte> buffer(std::max(size, sizeof(gatt::ValueChangedRegistration)));
  auto* registration = reinterpret_cast<gatt::ValueChangedRegistration*>(buffer.data());
  registration->NumCharacteristics = static_cast<USHORT>(characteristics_.size());
  for (std::size_t i = 0; i < characteristics_.size(); ++i) registration->Characteristics[i] = characteristics_[i];

  // The number exists before the call, so any callback the registration brings can find the
  // device. Each failure path below removes it again.
  const std::uintptr_t context = registrations().add(weak_from_this());
  gatt::EventHandle event = nullptr;
  HRESULT result = E_FAIL;
  try {
    result = system_->BluetoothGATTRegisterEvent(handle_, gatt::kCharacteristicValueChangedEvent, registration,
                                                 &GattDevice::gatt_event, reinterpret_cast<PVOID>(context), &event,
                                                 gatt::kFlagNone);
  } catch (const DovodException& e) {
    registrations().remove(context);
    e.store_as_last_error();
    xLog(kTag, LOG_ERROR, kReadFn, "GattDevice::read_register %s", e.what());
    return false;
  }
  // An HRESULT failure is stored as NotificationRegistrationFailed, with the HRESULT as the system
  // error.
  if (FAILED(result)) {
    registrations().remove(context);
    set_last_error(ErrorCode::NotificationRegistrationFailed, static_cast<unsigned long>(result),
                   "BluetoothGATTRegisterEvent failed");
    xLog(kTag, LOG_ERROR, kReadFn,
         "GATT                     error registering event (BluetoothGATTRegisterEvent -> %lx)",
         static_cast<unsigned long>(result));
    return false;
  }
  // Handle and number are kept together so that read_unregister can end both. read_registered_ is
  // set before enabling, so a failing read_enable leaves the registration in place and a later
  // call retries only the enabling.
  event_handle_ = event;
  event_context_ = context;
  read_registered_ = true;
  return read_enable();
}

bool GattDevice::read_enable() {
  static constexpr const char* kFn = "dovod::GattDevice::read_enable";
  bool enabled_any = false;
  // enabled_ is indexed like descriptors_ and must be at least as long.
  for (std::size_t i = 0; i < descriptors_.size(); ++i) {
    if (enabled_[i]) continue;
    // Value-initialising the record leaves every field not set below at zero, indications
    // included.
    gatt::DescriptorValue value{};
    value.DescriptorType = gatt::DescriptorType::ClientCharacteristicConfiguration;
    value.DescriptorUuid = descriptors_[i].DescriptorUuid;
    value.ClientCharacteristicConfiguration.IsSubscribeToNotification = TRUE;
    HRESULT result = E_FAIL;
    try {
      result = system_->BluetoothGATTSetDescriptorValue(handle_, &descriptors_[i], &value, gatt::kFlagNone);
    } catch (const DovodException& e) {
      e.store_as_last_error();
      xLog(kTag, LOG_ERROR, kFn, "GattDevice::read_enable %s", e.what());
      // Returns at the first failing descriptor. The descriptors before it stay marked on, so a
      // later call resumes at this one.
      return false;
    }
    if (FAILED(result)) {
      set_last_error(ErrorCode::NotificationRegistrationFailed, static_cast<unsigned long>(result),
                     "BluetoothGATTSetDescriptorValue failed");
      xLog(kTag, LOG_ERROR, kFn,
           "GATT                     error setting notify (BluetoothGATTSetDescriptorValue -> %lx)",
           static_cast<unsigned long>(result));
      return false;
    }
    enabled_[i] = true;
    enabled_any = true;
  }
  // Also true when there is nothing to enable, including when there are no descriptors.
  if (!enabled_any) xLog(kTag, LOG_DEBUG, kFn, "GattDevice::read_enable exit true, all notifications already enabled");
  return true;
}

void GattDevice::read_unregister(gatt::EventHandle event, std::uintptr_t context) {
  // The number is dropped first, so a callback arriving during or after the unregistration finds
  // no device and does nothing. Zero and null mean nothing was registered. Failures are only
  // logged.
  if (context) registrations().remove(context);
  if (!event) return;
  try {
    const HRESULT result = system_->BluetoothGATTUnregisterEvent(event, gatt::kFlagNone);
    if (FAILED(result)) {
      xLog(kTag, LOG_WARNING, "dovod::GattDevice::read_unregister", "BluetoothGATTUnregisterEvent -> %lx",
           static_cast<unsigned long>(result));
    }
  } catch (const DovodException& e) {
    xLog(kTag, LOG_ERROR, "dovod::GattDevice::read_unregister", "GattDevice::read_unregister %s", e.what());
  }
}

// Runs on a Bluetooth stack thread. It ignores other event types and numbers no longer in the
// table.
void CALLBACK GattDevice::gatt_event(gatt::EventType type, PVOID event_out, PVOID context) {
  static constexpr const char* kFn = "dovod::GattDevice::gatt_event";
  if (!event_out) {
    xLog(kTag, LOG_WARNING, kFn, "gatt_event got null EventOutParameter");
    return;
  }
  if (type != gatt::kCharacteristicValueChangedEvent) return;
  auto device = registrations().find(reinterpret_cast<std::uintptr_t>(context));
  if (!device) return;
  const auto* changed = static_cast<const gatt::ValueChangedEvent*>(event_out);
  const gatt::CharacteristicValue* value = changed->CharacteristicValue;
  if (!value) {
    xLog(kTag, LOG_WARNING, kFn, "gatt_event got no value");
    return;
  }
  // The event gives the size of the whole value record; a stack that gives the data's size alone
  // gives the record's own count. Any other record too small for its count bounds the count.
  std::size_t length = value->DataSize;
  const std::size_t record = changed->CharacteristicValueDataSize;
  // With a header of h bytes: a DataSize of 12 and a record of 12 keep 12, and a record of h+12 or
  // more also keeps 12. A record of h+5 cuts the length to 5, and a record of h or less gives 0.
  if (record != length && record < gatt::kValueHeaderSize + length) {
    length = record > gatt::kValueHeaderSize ? record - gatt::kValueHeaderSize : 0;
  }
  // Applied last, so a value claiming 600 bytes delivers 512.
  length = std::min(length, kLongestValue);
  device->deliver(value->Data, length);
}

void GattDevice::deliver(const UCHAR* value, std::size_t length) {
  Bytes report;
  report.reserve(std::max(kReportLength, length + 2));
  // More than 7 value bytes take 0x11, otherwise 0x10, followed by the 0xFF index. A 5-byte value
  // becomes 10 FF, the 5 bytes and 13 zeros, 20 bytes in all. A 25-byte value becomes 11 FF and
  // the 25 bytes, 27 bytes with no padding.
  report.push_back(length > 7 ? 0x11 : 0x10);
  report.push_back(0xFF);
  report.insert(report.end(), value, value + length);
  if (report.size() < kReportLength) report.resize(kReportLength, 0);

  char line[256];
  int used = std::snprintf(line, sizeof(line), "-bt- 0x%x [R]: ", pid());
  for (Byte b : report) {
    // Stops when fewer than 4 characters remain (3 per byte plus the terminator) or snprintf
    // failed, so a long report is logged cut short.
    if (used < 0 || static_cast<std::size_t>(used) + 4 > sizeof(line)) break;
    used += std::snprintf(line + used, sizeof(line) - used, "%02x ", b);
  }
  xLog(kTag, LOG_VERBOSE, "dovod::GattDevice::gatt_event", "%s", line);

  const unsigned asked = static_cast<unsigned>(report.size());
  // Produced without mutex_, as the header requires. Each subscriber's call uses the copy of the
  // report captured by the lambda.
  Producer<IHardwareDevice::Read>::produce(
      [report, asked](IHardwareDevice::Read* s) { s->onRead(report, false, 0, asked); }, "GattDevice::Read::onRead");
}

}  // namespace dovod
