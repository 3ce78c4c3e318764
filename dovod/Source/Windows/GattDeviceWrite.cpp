// Writing one report to a GATT device: the checks in their order, the value the characteristic
// takes (the report without its report id and device index, in the characteristic's length rule)
// and one onWrite for every call however it ends.
#include <cstddef>
#include <cstring>
#include <vector>

#include "Source/GattValue.h"
#include "Source/Windows/DovodException.h"
#include "Source/Windows/GattDevice.h"
#include "Source/Windows/Win32Bus.h"
#include "dovod/LastError.h"
#include "dovod/xLog.h"

namespace dovod {
namespace {

constexpr const char* kTag = "GattDevice";
constexpr const char* kFn = "dovod::GattDevice::write";

}  // namespace

bool GattDevice::write(Bytes report, bool blocking) {
  xLog(kTag, LOG_DEBUG, kFn, "GattDevice::write enter");
  // A write to a closed device opens it first. If that open fails, its LastError is replayed, so
  // onWrite and the return carry the open's code, and a null what avoids a second warning.
  if (!open()) {
    const LastError failed = last_error();
    xLog(kTag, LOG_WARNING, kFn, "GattDevice::write exit (false, open failed)");
    return finish_write({}, failed.code, failed.system_error, nullptr, failed.message);
  }

  // Held until the system call returns, so close cannot release handle_ under the write. Each
  // early exit unlocks before finish_write, because that produces an event.
  std::unique_lock<std::mutex> lock(mutex_);
  if (handle_ == INVALID_HANDLE_VALUE || handle_ == nullptr) {
    lock.unlock();
    return finish_write({}, ErrorCode::InvalidDeviceHandle, 0, "InvalidDeviceHandle");
  }
  auto hid = hid_bus_.lock();
  // A HID bus that is gone counts as a closed handle too.
  if (!hid || !hid->verifyDeviceNotificationHandleOpen(notification_, handle_)) {
    lock.unlock();
    return finish_write({}, ErrorCode::FileHandleClosed, 0, "FileHandleClosed");
  }
  if (characteristics_.empty()) {
    lock.unlock();
    return finish_write({}, ErrorCode::NoGattCharacteristic, 0, "InvalidDeviceHandle - no characteristics");
  }
  // Accepted sizes run from 2 to 20 bytes: a 1-byte report fails here and a 21-byte one at the
  // next check.
  if (report.size() <= 1) {
    lock.unlock();
    return finish_write({}, ErrorCode::WriteTooShort, 0, "WriteTooShort");
  }
  if (report.size() > kReportLength) {
    lock.unlock();
    return finish_write({}, ErrorCode::WriteExceedsCollectionSize, 0, "WriteExceedsCollectionSize");
  }
  // A blocking write needs the value-changed registration, since answers arrive only as
  // notifications.
  if (blocking && !read_registered_) {
    lock.unlock();
    return finish_write({}, ErrorCode::WriteWithoutReadThread, 0, "CannotPerformWriteWithoutReadThreadRunning");
  }

  // A fixed-length characteristic always gets a zero-padded 20-byte report and a write with
  // response. Others get the report as given and a write without response.
  if (fixed_length_) report.resize(kReportLength, 0);
  const Bytes value = gatt_value_of(report, fixed_length_, kReportLength);
  // At least one data byte is allocated, so the record exists even for an empty value, while
  // DataSize still says 0.
  std::vector<std::byte> record(gatt::kValueHeaderSize + std::max<std::size_t>(value.size(), 1));
  auto* characteristic_value = reinterpret_cast<gatt::CharacteristicValue*>(record.data());
  characteristic_value->DataSize = static_cast<ULONG>(value.size());
  std::memcpy(characteristic_value->Data, value.data(), value.size());
  gatt::Characteristic characteristic = characteristics_.back();
  const ULONG flags = fixed_length_ ? gatt::kFlagNone : gatt::kFlagWriteWithoutResponse;

  HRESULT result = E_FAIL;
  try {
    result = system_->BluetoothGATTSetCharacteristicValue(handle_, &characteristic, characteristic_value, 0, flags);
  } catch (const DovodException& e) {
    lock.unlock();
    return finish_write({}, e.code(), e.system_error(), e.what(), e.what());
  }
  lock.unlock();
  if (FAILED(result)) {
    xLog(kTag, LOG_WARNING, kFn, "GATT write failed (BluetoothGATTSetCharacteristicValue -> %lx)",
         static_cast<unsigned long>(result));
    return finish_write({}, ErrorCode::WriteFailed, static_cast<unsigned long>(result), "WriteError",
                        "BluetoothGATTSetCharacteristicValue failed");
  }
  // Only a success passes the report, padded if fixed-length, to onWrite. Every failure passes an
  // empty one.
  return finish_write(std::move(report), ErrorCode::None, 0, nullptr);
}

bool GattDevice::finish_write(Bytes report, ErrorCode code, unsigned long system_error, const char* what,
                              const char* message) {
  if (what) xLog(kTag, LOG_WARNING, kFn, "GattDevice::write exit (false, %s)", what);
  // onWrite takes the system error narrowed to unsigned.
  const auto error = static_cast<unsigned>(system_error);
  Producer<IHardwareDevice::Write>::produce(
      [report, code, error](IHardwareDevice::Write* s) { s->onWrite(report, code, error); },
      "GattDevice::Write::onWrite");
  const bool ok = code == ErrorCode::None;
  // Set after the event, since a direct handler may have made failing calls of its own.
  if (!ok) set_last_error(code, system_error, message);
  xLog(kTag, LOG_DEBUG, kFn, "GattDevice::write exit, ret=%d", ok ? 1 : 0);
  return ok;
}

}  // namespace dovod
