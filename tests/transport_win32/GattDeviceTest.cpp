/*
 * Tests GattDevice from open to close. It covers the error code of each failed open step and the
 * caching of services after the first open. It checks that each open handle is registered with the
 * HID bus, that the protocol characteristic and its client configuration descriptor are chosen,
 * and how a report is shaped into a written value. It also covers the code and the single write
 * event of each refused write, and how notifications become 20-byte input reports. Notifications
 * are registered only while the device is open and has a reader. GattDeviceTest makes each case's
 * keyboard at a fresh address, so the cases do not share peripheral state.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <dbt.h>

#include <thread>

#include "GattFixture.h"

namespace dovod::test {
namespace {

// Attribute handles of the fixed- and variable-length protocol characteristics in the scripted
// peripheral; each one's client configuration descriptor is expected three above, for example
// 0x0012 gives 0x0015.
constexpr USHORT kFixedHandle = 0x0012;
constexpr USHORT kVariableHandle = 0x0018;

class GattDeviceTest : public GattFixture {
 protected:
  void SetUp() override {
    GattFixture::SetUp();
    // Starts the HID bus's window before any open, since an open against a bus without a window
    // fails with NotAvailable.
    hid_->window();
  }

  // A keyboard peripheral of another address, so that it does not meet the fixture's.
  std::shared_ptr<GattDevice> keyboard_with(MakerCharacteristics kind, bool client_configuration = true) {
    // Pre-increment makes the first address 0x101 and each later one unique, so no case meets the
    // fixture keyboard's address.
    const GattPeripheral peripheral = maker_peripheral(maker::kKeyboardPid, kind, ++address_, client_configuration);
    system_->add_peripheral(peripheral);
    paths_.push_back(peripheral.path);
    return device_for(peripheral);
  }

  unsigned long long address_ = 0x100;
  std::vector<std::wstring> paths_;
  ReadLog reads_;
  WriteLog writes_;
};

TEST_F(GattDeviceTest, OpenRefusesWithTheCodeOfTheStepThatFailed) {
  // An empty path fails with NoPath before any system call is made.
  auto no_path = std::make_shared<GattDevice>(gatt_, hid_, system_, "");
  EXPECT_FALSE(no_path->open());
  EXPECT_EQ(last_error().code, ErrorCode::NoPath);

  // The file open itself is refused, so the result is OpenFailed and the Win32 error is passed
  // through as system_error.
  system_->set_gatt_failures({ERROR_ACCESS_DENIED});
  auto device = device_for(keyboard_);
  EXPECT_FALSE(device->open());
  EXPECT_EQ(last_error().code, ErrorCode::OpenFailed);
  EXPECT_EQ(last_error().system_error, static_cast<unsigned long>(ERROR_ACCESS_DENIED));

  // Here the file opens but the services cannot be read; the code is still OpenFailed, and the
  // handle opened just before must be closed again.
  GattFailures services;
  services.services = E_ACCESSDENIED;
  system_->set_gatt_failures(services);
  EXPECT_FALSE(device->open()) << "a service that cannot be read";
  EXPECT_EQ(last_error().code, ErrorCode::OpenFailed);
  EXPECT_EQ(system_->open_handles(), 0) << "every failed open closes its handle";

  // Before the HID bus has a window nothing can be registered with it.
  auto manager = std::make_shared<ConfiguredManager>();
  // This bus has never been initialised or given a window, so there is nothing to register the
  // handle with.
  auto unstarted = std::make_shared<ScriptedHidBus>(manager, system_);
  system_->set_gatt_failures({});
  auto orphan = std::make_shared<GattDevice>(gatt_, unstarted, system_, path_text(keyboard_.path));
  EXPECT_FALSE(orphan->open());
  EXPECT_EQ(last_error().code, ErrorCode::NotAvailable);
  EXPECT_EQ(system_->open_handles(), 0);

  // An empty weak pointer for the HID bus fails the same way, again without leaving a handle open.
  auto gone = std::make_shared<GattDevice>(gatt_, std::weak_ptr<Win32Bus>(), system_, path_text(keyboard_.path));
  EXPECT_FALSE(gone->open());
  EXPECT_EQ(last_error().code, ErrorCode::NotAvailable);
  EXPECT_EQ(system_->open_handles(), 0);
}

TEST_F(GattDeviceTest, ReadsTheServiceOnTheFirstOpenOnlyAndRegistersEachHandleWithTheHidBus) {
  auto device = device_for(keyboard_);
  ASSERT_TRUE(device->open());
  // A second open of an open device succeeds without opening another handle, so the count stays 1.
  EXPECT_TRUE(device->open()) << "already open";
  EXPECT_EQ(system_->open_handles(), 1);
  HANDLE handle = nullptr;
  // Takes the most recent handle-type notification the HID bus registered, with the device handle
  // it watches.
  HDEVNOTIFY notification = last_handle_notification(&handle);
  EXPECT_TRUE(hid_->verifyDeviceNotificationHandleOpen(notification, handle));
  device->close();
  EXPECT_EQ(system_->open_handles(), 0);
  // Closing both closes the handle and removes its notification from the HID bus.
  EXPECT_FALSE(hid_->verifyDeviceNotificationHandleOpen(notification, handle));

  GattFailures services;
  services.services = E_ACCESSDENIED;
  system_->set_gatt_failures(services);
  // Reading services now fails, yet the reopen succeeds, because the characteristics found on the
  // first open are kept.
  EXPECT_TRUE(device->open()) << "the characteristics are known from the first open";
  EXPECT_TRUE(device->write({0x10, 0xFF, 0x01}, false));
}

TEST_F(GattDeviceTest, TakesTheProtocolCharacteristicAndItsClientConfigurationDescriptor) {
  struct Case {
    MakerCharacteristics kind;
    std::vector<USHORT> registered;
    USHORT written;
    std::vector<USHORT> descriptors;
  };
  // The expected descriptor is the characteristic's handle plus 3 in each case; the Both case
  // registers both characteristics but writes only to the variable-length one.
  const Case cases[] = {
      {MakerCharacteristics::FixedLength, {kFixedHandle}, kFixedHandle, {kFixedHandle + 3}},
      {MakerCharacteristics::VariableLength, {kVariableHandle}, kVariableHandle, {kVariableHandle + 3}},
      // Both kinds: notifications from both, writes to the one found last.
      {MakerCharacteristics::Both, {kFixedHandle, kVariableHandle}, kVariableHandle,
       {kFixedHandle + 3, kVariableHandle + 3}},
  };
  for (const Case& c : cases) {
    auto device = keyboard_with(c.kind);
    ReadLog reads;
    // A subscribed reader is what makes open register notifications and enable the descriptor.
    ASSERT_TRUE(reads.subscribe(device, Direct));
    // Descriptor writes accumulate across cases, so only those after this count belong to the
    // current case.
    const std::size_t descriptors_before = system_->descriptor_writes().size();
    ASSERT_TRUE(device->open());
    EXPECT_EQ(system_->last_registered(), c.registered);
    const auto descriptor_writes = system_->descriptor_writes();
    std::vector<USHORT> enabled;
    for (std::size_t i = descriptors_before; i < descriptor_writes.size(); ++i) {
      EXPECT_EQ(descriptor_writes[i].type, gatt::DescriptorType::ClientCharacteristicConfiguration);
      EXPECT_TRUE(descriptor_writes[i].notify);
      enabled.push_back(descriptor_writes[i].descriptor);
    }
    EXPECT_EQ(enabled, c.descriptors) << "never the battery's descriptor, never the user description";
    // A blocking write is accepted here because a reader keeps notifications on.
    ASSERT_TRUE(device->write({0x10, 0xFF, 0x01}, true));
    EXPECT_EQ(system_->value_writes().back().characteristic, c.written);
    device->close();
  }
  // Each close above undid its registration.
  EXPECT_EQ(system_->registrations(), 0);

  // Without a client configuration descriptor notifications are registered and nothing is enabled.
  auto bare = keyboard_with(MakerCharacteristics::FixedLength, false);
  ReadLog reads;
  ASSERT_TRUE(reads.subscribe(bare, Direct));
  const std::size_t descriptors_before = system_->descriptor_writes().size();
  ASSERT_TRUE(bare->open());
  // The characteristic is still registered once, but with no descriptor there is nothing to write,
  // so the count stays the same.
  EXPECT_EQ(system_->registrations(), 1);
  EXPECT_EQ(system_->descriptor_writes().size(), descriptors_before);
}

TEST_F(GattDeviceTest, WritesTheReportWithoutItsFirstTwoBytesInTheCharacteristicsLengthRule) {
  struct Case {
    MakerCharacteristics kind;
    Bytes report;
    Bytes value;
    ULONG flags;
  };
  const Bytes eighteen_zeros(18, 0);
  // A 20-byte long report whose last byte is non-zero, so no trailing zeros can be trimmed; its
  // value is always bytes 2 to 19.
  Bytes long_report(20, 0);
  long_report[0] = 0x11;
  long_report[1] = 0xFF;
  long_report[2] = 0x05;
  long_report[19] = 0x42;
  // Worked example: {0x10,0xFF,0x01,0x02,0,0,0} drops the two header bytes to {1,2,0,0,0}, then
  // trims trailing zeros to {1,2}; a bare {0x10,0xFF} would leave nothing, so it becomes {0x00}.
  const Case cases[] = {
      // Variable length: trailing zeros go, one byte always stays; written without response.
      {MakerCharacteristics::VariableLength, {0x10, 0xFF, 0x01, 0x02, 0x00, 0x00, 0x00}, {0x01, 0x02}, 0x20},
      {MakerCharacteristics::VariableLength, {0x10, 0xFF, 0x00, 0x00, 0x00}, {0x00}, 0x20},
      {MakerCharacteristics::VariableLength, {0x10, 0xFF}, {0x00}, 0x20},
      {MakerCharacteristics::VariableLength, {0x10, 0xFF, 0x00, 0x07, 0x00}, {0x00, 0x07}, 0x20},
      {MakerCharacteristics::VariableLength, long_report, Bytes(long_report.begin() + 2, long_report.end()), 0x20},
      // Fixed length: padded to a long report, so always 18 bytes, written with response.
      {MakerCharacteristics::FixedLength, {0x10, 0xFF}, eighteen_zeros, 0},
      {MakerCharacteristics::FixedLength, long_report, Bytes(long_report.begin() + 2, long_report.end()), 0},
  };
  for (const Case& c : cases) {
    auto device = keyboard_with(c.kind);
    WriteLog writes;
    ASSERT_TRUE(writes.subscribe(device, Direct));
    ASSERT_TRUE(device->write(c.report, false));
    const auto written = system_->value_writes().back();
    EXPECT_EQ(written.value, c.value);
    EXPECT_EQ(written.flags, c.flags);
    // The value is written synchronously on the calling thread, not handed to another one.
    EXPECT_EQ(written.thread, GetCurrentThreadId()) << "on the caller's thread";
    ASSERT_EQ(writes.entries().size(), 1u);
    EXPECT_EQ(writes.entries()[0].code, ErrorCode::None);
    // The write event reports the report as sent: fixed-length reports are padded to 20 bytes, and
    // variable-length ones keep their given size.
    EXPECT_EQ(writes.entries()[0].report.size(),
              c.kind == MakerCharacteristics::FixedLength ? 20u : c.report.size());
  }
}

TEST_F(GattDeviceTest, EveryRefusedWriteHasItsCodeAndOneWriteEvent) {
  struct Case {
    const char* what;
    MakerCharacteristics kind;
    Bytes report;
    bool blocking;
    GattFailures failures;
    ErrorCode code;
    unsigned system_error;
  };
  GattFailures refuse_value;
  refuse_value.set_characteristic = E_ACCESSDENIED;
  GattFailures refuse_open;
  refuse_open.create_file = ERROR_ACCESS_DENIED;
  // Valid reports run from 2 to 20 bytes: one byte is too short and 21 is too long. A blocking
  // write with no reader subscribed is refused. The device is never opened first, so a refused
  // file open surfaces from write as OpenFailed. A refused value carries its HRESULT as the system
  // error.
  const Case cases[] = {
      {"no protocol characteristic", MakerCharacteristics::None, {0x10, 0xFF, 0x01}, false, {},
       ErrorCode::NoGattCharacteristic, 0},
      {"empty report", MakerCharacteristics::FixedLength, {}, false, {}, ErrorCode::WriteTooShort, 0},
      {"one byte", MakerCharacteristics::FixedLength, {0x10}, false, {}, ErrorCode::WriteTooShort, 0},
      {"21 bytes", MakerCharacteristics::FixedLength, Bytes(21, 0x11), false, {}, ErrorCode::WriteExceedsCollectionSize,
       0},
      {"blocking without notifications", MakerCharacteristics::FixedLength, {0x10, 0xFF, 0x01}, true, {},
       ErrorCode::WriteWithoutReadThread, 0},
      {"value refused", MakerCharacteristics::VariableLength, {0x10, 0xFF, 0x01}, false, refuse_value,
       ErrorCode::WriteFailed, static_cast<unsigned>(E_ACCESSDENIED)},
      {"open refused", MakerCharacteristics::FixedLength, {0x10, 0xFF, 0x01}, false, refuse_open, ErrorCode::OpenFailed,
       ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    auto device = keyboard_with(c.kind);
    // The failures are set before the write, so that the open done inside write meets them.
    system_->set_gatt_failures(c.failures);
    WriteLog writes;
    ASSERT_TRUE(writes.subscribe(device, Direct));
    // The value count is taken first to show that no refused write reaches the system.
    const std::size_t values_before = system_->value_writes().size();
    EXPECT_FALSE(device->write(c.report, c.blocking)) << c.what;
    EXPECT_EQ(last_error().code, c.code) << c.what;
    EXPECT_EQ(last_error().system_error, c.system_error) << c.what;
    ASSERT_EQ(writes.entries().size(), 1u) << c.what;
    EXPECT_EQ(writes.entries()[0].code, c.code) << c.what;
    // Every refusal still raises exactly one write event, with the same code and an empty report.
    EXPECT_TRUE(writes.entries()[0].report.empty()) << c.what;
    EXPECT_EQ(system_->value_writes().size(), values_before) << c.what;
    // Clears the failures so that the next case's peripheral and open are unaffected.
    system_->set_gatt_failures({});
  }
}

TEST_F(GattDeviceTest, AHandleTheHidBusClosedForARemovalIsNeverWrittenTo) {
  auto device = device_for(keyboard_);
  WriteLog writes;
  ASSERT_TRUE(writes.subscribe(device, Direct));
  ASSERT_TRUE(device->open());
  HANDLE handle = nullptr;
  HDEVNOTIFY notification = last_handle_notification(&handle);
  // A query-remove for the registered handle makes the HID bus close it, so no handle is left
  // open.
  send_handle_removal(DBT_DEVICEQUERYREMOVE, notification, handle);
  EXPECT_EQ(system_->open_handles(), 0);

  // Unlike a device that was never opened, this write does not reopen; it fails with
  // FileHandleClosed and sends no value.
  EXPECT_FALSE(device->write({0x10, 0xFF, 0x01}, false));
  EXPECT_EQ(last_error().code, ErrorCode::FileHandleClosed);
  EXPECT_TRUE(system_->value_writes().empty());
  ASSERT_EQ(writes.entries().size(), 1u);
  EXPECT_EQ(writes.entries()[0].code, ErrorCode::FileHandleClosed);
}

TEST_F(GattDeviceTest, NotificationsBecomeInputReportsOnTheStacksThread) {
  auto device = device_for(keyboard_);
  DWORD reading_thread = 0;
  // Records the thread that delivers each report, to compare with the stack thread below.
  reads_.handler = [&](const Bytes&) { reading_thread = GetCurrentThreadId(); };
  ASSERT_TRUE(reads_.subscribe(device, Direct));
  ASSERT_TRUE(device->open());

  struct Case {
    Bytes value;
    ULONG claimed;
    Bytes report;
  };
  Bytes eighteen(18);
  for (std::size_t i = 0; i < eighteen.size(); ++i) eighteen[i] = static_cast<Byte>(i + 1);
  Bytes long_report{0x11, 0xFF};
  long_report.insert(long_report.end(), eighteen.begin(), eighteen.end());
  // A value of up to 7 bytes gets the 0x10 header and 8 or more get 0x11; either way the report is
  // padded with zeros to 20 bytes.
  Bytes seven_report{0x10, 0xFF, 1, 2, 3, 4, 5, 6, 7};
  seven_report.resize(20, 0);
  Bytes eight_report{0x11, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8};
  eight_report.resize(20, 0);
  // Claiming 2 of the 5 bytes carried gives {0x10,0xFF,9,8} followed by zero padding.
  Bytes short_claim{0x10, 0xFF, 9, 8};
  short_claim.resize(20, 0);
  Bytes five_report{0x10, 0xFF, 9, 8, 7, 6, 5};
  five_report.resize(20, 0);
  const Case cases[] = {
      {{1, 2, 3, 4, 5, 6, 7}, 0, seven_report},
      {{1, 2, 3, 4, 5, 6, 7, 8}, 0, eight_report},
      {eighteen, 0, long_report},
      // A record whose size field says less than it carries is read as the size says; one that
      // claims more than the record holds is read to the record's end.
      {{9, 8, 7, 6, 5}, 2, short_claim},
      {{9, 8, 7, 6, 5}, 400, five_report},
  };
  DWORD stack_thread = 0;
  // This thread stands in for the Bluetooth stack; each notify returns how many registrations it
  // reached, here one.
  std::thread stack([&] {
    stack_thread = GetCurrentThreadId();
    for (const Case& c : cases) EXPECT_EQ(system_->notify(keyboard_.path, c.value, c.claimed), 1);
    // A notification without a parameter still reaches the registration but adds no report, since
    // the entry count equals the case count.
    EXPECT_EQ(system_->notify_without_parameter(keyboard_.path), 1);
  });
  stack.join();
  const auto entries = reads_.entries();
  ASSERT_EQ(entries.size(), std::size(cases));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].report, cases[i].report) << i;
    EXPECT_EQ(entries[i].error, 0u);
    EXPECT_EQ(entries[i].length, cases[i].report.size());
  }
  // Reports are delivered directly on the notifying thread.
  EXPECT_EQ(reading_thread, stack_thread);

  device->close();
  EXPECT_EQ(system_->notify(keyboard_.path, {1, 2, 3}), 0) << "closing ends the registration";
}

TEST_F(GattDeviceTest, NotificationsAreOnOnlyWhileAReaderIsSubscribedAndTheDeviceIsOpen) {
  auto device = device_for(keyboard_);
  ASSERT_TRUE(device->open());
  EXPECT_EQ(system_->registrations(), 0);
  EXPECT_TRUE(system_->descriptor_writes().empty());
  // With no reader nothing is registered, so a blocking write, which needs notifications, is
  // refused.
  EXPECT_FALSE(device->write({0x10, 0xFF, 0x01}, true)) << "a blocking write needs notifications";

  // Subscribing to an open device registers notifications at once and writes one descriptor.
  ASSERT_TRUE(reads_.subscribe(device, Direct));
  EXPECT_EQ(system_->registrations(), 1);
  EXPECT_EQ(system_->descriptor_writes().size(), 1u);
  EXPECT_TRUE(device->write({0x10, 0xFF, 0x01}, true));

  device->close();
  EXPECT_EQ(system_->registrations(), 0);
  // The reader is still subscribed, so reopening registers again and enables the descriptor a
  // second time.
  ASSERT_TRUE(device->open());
  EXPECT_EQ(system_->registrations(), 1) << "a reopened device registers again";
  EXPECT_EQ(system_->descriptor_writes().size(), 2u);

  // A notification already on its way when the device goes finds nothing to deliver to.
  std::thread stack([&] { system_->notify(keyboard_.path, {1}); });
  // The device is destroyed while a notification may be in delivery; destruction must still leave
  // no registration.
  device.reset();
  stack.join();
  EXPECT_EQ(system_->registrations(), 0);
}

TEST_F(GattDeviceTest, AFailedRegistrationClosesTheDevice) {
  struct Case {
    const char* what;
    GattFailures failures;
  };
  GattFailures register_event;
  register_event.register_event = E_OUTOFMEMORY;
  GattFailures set_descriptor;
  set_descriptor.set_descriptor = E_ACCESSDENIED;
  // Either the event registration or the descriptor write can fail.
  for (const Case& c : {Case{"register", register_event}, Case{"descriptor", set_descriptor}}) {
    auto device = device_for(keyboard_);
    ReadLog reads;
    ASSERT_TRUE(reads.subscribe(device, Direct));
    system_->set_gatt_failures(c.failures);
    // Either failure fails the open with NotificationRegistrationFailed, closes the handle and
    // undoes any registration.
    EXPECT_FALSE(device->open()) << c.what;
    EXPECT_EQ(last_error().code, ErrorCode::NotificationRegistrationFailed) << c.what;
    EXPECT_EQ(system_->open_handles(), 0) << c.what;
    EXPECT_EQ(system_->registrations(), 0) << c.what;
    system_->set_gatt_failures({});
    // Once the failures are cleared, the same device object opens normally.
    EXPECT_TRUE(device->open()) << c.what;
  }
}

}  // namespace
}  // namespace dovod::test
