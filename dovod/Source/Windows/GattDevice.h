#pragma once
// One Bluetooth LE device reached through the maker's GATT service: requests are written to the
// protocol's characteristic and answers come back as its notifications, which are turned into
// the input reports a HID collection would have delivered (long or short report id, device index
// 0xFF, padded to 20 bytes). The service's file handle is registered with the HID bus, which closes
// it when Windows announces the device's removal.
//
// Threads: any thread opens, closes and writes; writes complete on the caller's thread.
// Notifications arrive on a thread of the Bluetooth stack and onRead is produced there. Nothing
// throws out of it.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Source/Windows/IWin32System.h"
#include "dovod/IHardwareDevice.h"
#include "dovod/Producer.h"
#include "dovod/Subscriber.h"

namespace dovod {

class GattBus;
class Win32Bus;

class GattDevice : public IHardwareDevice,
                   public Producer<IHardwareDevice::Write>,
                   public Producer<IHardwareDevice::Read>,
                   public Producer<IHardwareDevice::Connect>,
                   public std::enable_shared_from_this<GattDevice> {
 public:
  // A report built from a notification is at least this long.
  static constexpr std::size_t kReportLength = 20;

  // Nothing is opened here; the ids are read from the path.
  GattDevice(std::weak_ptr<GattBus> bus, std::weak_ptr<Win32Bus> hid_bus, std::shared_ptr<IWin32System> system,
             std::string path);
  ~GattDevice() override;
  GattDevice(const GattDevice&) = delete;
  GattDevice& operator=(const GattDevice&) = delete;

  bool connected() override { return true; }
  // Fails with 72 while the device is destroyed or once its HID bus is gone, 32 for an empty path,
  // 33 when the file does not open or its GATT service cannot be read, or the HID bus's code when
  // the handle cannot be registered. The service's characteristics are read on the first open only.
  bool open() override;
  void close() override;
  // Fails with the open's code, 7 (no handle), 75 (the HID bus closed the handle), 55 (no protocol
  // characteristic), 71 (under 2 bytes), 25 (over 20 bytes), 27 (blocking without notifications)
  // or 40 (the system refused the value, its HRESULT as the system error).
  bool write(Bytes report, bool blocking) override;
  std::shared_ptr<IHardwareBus> bus() override;
  std::string path() override { return path_; }
  unsigned pid() override { return product_id_; }
  std::string product_name() override { return {}; }
  int bus_type() override { return 4; }
  bool verify_connection_following_timeout() override;

  unsigned vendor_id() const { return vendor_id_; }

 protected:
  // A Read subscriber turns notifications on when the device is open.
  void on_subscription_added(Subscriber<IHardwareDevice::Read>* s, int delivery) override;

 private:
  // The protocol's characteristics of the service and the client configuration descriptors that
  // turn their notifications on; false when the service cannot be read. May throw DovodException.
  bool open_gatt(HANDLE handle);
  // Registers for value changes of the kept characteristics and enables their notifications; true
  // at once when there is no kept characteristic. The device lock is held.
  bool read_register();
  bool read_enable();
  // Ends the registration `event` of the callback context `context`.
  void read_unregister(gatt::EventHandle event, std::uintptr_t context);
  static void CALLBACK gatt_event(gatt::EventType type, PVOID event_out, PVOID context);
  void deliver(const UCHAR* value, std::size_t length);
  // Produces onWrite and answers whether the write succeeded; LastError is set on failure.
  bool finish_write(Bytes report, ErrorCode code, unsigned long system_error, const char* what,
                    const char* message = nullptr);

  const std::weak_ptr<GattBus> bus_;
  const std::weak_ptr<Win32Bus> hid_bus_;
  const std::shared_ptr<IWin32System> system_;
  const std::string path_;
  std::atomic<unsigned> vendor_id_{0};
  std::atomic<unsigned> product_id_{0};
  std::atomic<bool> destructing_{false};

  // Everything below; held for a whole write, so that close cannot release the handle under it,
  // and never while an event is produced.
  std::mutex mutex_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  HDEVNOTIFY notification_ = nullptr;
  bool open_ = false;
  bool got_gatt_info_ = false;
  bool subscribed_ = false;
  // Learnt on the first open. The characteristic written to is the last one kept.
  std::vector<gatt::Characteristic> characteristics_;
  std::vector<gatt::Descriptor> descriptors_;
  bool fixed_length_ = false;
  // Per open: which descriptors have notifications on, and the value-changed registration.
  std::vector<bool> enabled_;
  bool read_registered_ = false;
  gatt::EventHandle event_handle_ = nullptr;
  std::uintptr_t event_context_ = 0;
};

}  // namespace dovod
