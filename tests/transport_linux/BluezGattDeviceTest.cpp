// The Linux GATT device against python3-dbusmock's Bluetooth daemon: notifications turned into the
// reports a HID collection would deliver, the value and kind of write each characteristic takes,
// the codes of refused writes, and a peripheral that disconnects while an update writes to it.
#include <algorithm>
#include <atomic>
#include <thread>

#include "BluezFixture.h"

namespace dovod::test {
namespace {

using BluezGattDeviceTest = BluezFixture;

// Zero-fills up to length and never cuts longer input. For example, padded({0x11, 0xFF}, 20) gives
// 20 bytes, the last 18 of them zero.
Bytes padded(Bytes bytes, std::size_t length) {
  if (bytes.size() < length) bytes.resize(length, 0);
  return bytes;
}

// Gives 1, 2, 3 and so on, so each byte's position shows in the report. For example, counting(3)
// is {1, 2, 3}.
Bytes counting(std::size_t length) {
  Bytes bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<Byte>(i + 1);
  return bytes;
}

TEST_F(BluezGattDeviceTest, NotificationsBecomeShortOrLongReportsByTheirLength) {
  struct Case {
    std::size_t length;
    Byte report_id;
  };
  // A value longer than an attribute can be is cut to 512 bytes.
  const Case cases[] = {{1, 0x10}, {5, 0x10}, {7, 0x10}, {8, 0x11}, {18, 0x11}, {19, 0x11}, {600, 0x11}};
  // The socket AcquireNotify hands over, and Value changes after StartNotify where it is refused.
  for (bool acquire : {true, false}) {
    // Both notification paths must yield the same reports, so the whole run is repeated for each.
    SCOPED_TRACE(acquire ? "AcquireNotify" : "StartNotify");
    MockPeripheral keyboard;
    // Each pass adds a new peripheral to the same daemon, so each needs its own address.
    keyboard.address = acquire ? "C8:A1:B2:C3:D4:01" : "C8:A1:B2:C3:D4:02";
    keyboard.acquire_notify = acquire;
    auto device = open_peripheral(keyboard);
    ASSERT_TRUE(device);
    ReadLog reads;
    ASSERT_TRUE(reads.subscribe(device, Direct));
    // Confirms that the device took the path the mock offered.
    EXPECT_EQ(std::static_pointer_cast<BluezGattDevice>(device)->notifications_acquired(), acquire);

    // All notifications are sent before any check. Reads are matched to cases by index, so they
    // must arrive in send order.
    for (const Case& c : cases) ASSERT_TRUE(mock->notify(keyboard, counting(c.length)));
    ASSERT_TRUE(reads.wait_for(std::size(cases)));
    const auto entries = reads.entries();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(cases[i].length);
      // The expected report is the id, then 0xFF, then the value cut to 512 bytes, then zeros up
      // to kReportLength. For length 5 it is {0x10, 0xFF, 1, 2, 3, 4, 5, 0, …}.
      Bytes expected{cases[i].report_id, 0xFF};
      const Bytes value = counting(std::min<std::size_t>(cases[i].length, 512));
      expected.insert(expected.end(), value.begin(), value.end());
      expected = padded(expected, BluezGattDevice::kReportLength);
      EXPECT_EQ(entries[i].report, expected);
      // The read's length is the whole padded report, not the notification's own length.
      EXPECT_EQ(entries[i].length, expected.size());
      EXPECT_EQ(entries[i].error, 0u);
    }
    device->close();
  }
}

TEST_F(BluezGattDeviceTest, EachCharacteristicKindTakesItsValueAndWriteType) {
  enum Kind { Fixed, Variable, VariableAcquired };
  struct Case {
    const char* name;
    Kind kind;
    Bytes report;
    Bytes value;
    const char* type;
  };
  // A 20-byte long report: id 0x11, then 0xFF, then three content bytes and 15 zeros.
  const Bytes long_report = padded({0x11, 0xFF, 0x01, 0x02, 0x03}, 20);
  // A short report with zeros on both sides of 0x1A, which shows which zeros a variable write
  // keeps.
  const Bytes short_report{0x10, 0xFF, 0x00, 0x1A, 0x00, 0x00, 0x00};
  const Bytes zero_report{0x10, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00};
  const Case cases[] = {
      // Fixed length: always the 18 bytes of a long report after its id and index, with a response.
      {"fixed long", Fixed, long_report, padded({0x01, 0x02, 0x03}, 18), "request"},
      {"fixed short", Fixed, short_report, padded({0x00, 0x1A}, 18), "request"},
      // Variable length: the content without the zeros that pad it, without a response, through
      // WriteValue or through the socket that AcquireWrite handed over.
      {"variable long", Variable, long_report, {0x01, 0x02, 0x03}, "command"},
      {"variable inner zero", Variable, short_report, {0x00, 0x1A}, "command"},
      {"variable all zero", Variable, zero_report, {0x00}, "command"},
      {"acquired long", VariableAcquired, long_report, {0x01, 0x02, 0x03}, nullptr},
      {"acquired inner zero", VariableAcquired, short_report, {0x00, 0x1A}, nullptr},
      {"acquired all zero", VariableAcquired, zero_report, {0x00}, nullptr},
  };
  // Indexed by Kind, so each case picks its peripheral, device and log by c.kind.
  MockPeripheral peripherals[3];
  peripherals[Fixed].address = "C8:A1:B2:C3:D4:11";
  peripherals[Variable].address = "C8:A1:B2:C3:D4:12";
  peripherals[VariableAcquired].address = "C8:A1:B2:C3:D4:13";
  for (Kind kind : {Variable, VariableAcquired}) {
    // Only the variable peripherals get this characteristic; the fixed one keeps its default.
    peripherals[kind].characteristic_uuid = "7c3a0d12-5e2b-4f6a-9c41-b3f1a7e20001";
  }
  peripherals[VariableAcquired].acquire_write = true;
  std::shared_ptr<IHardwareDevice> devices[3];
  WriteLog logs[3];
  for (Kind kind : {Fixed, Variable, VariableAcquired}) {
    devices[kind] = open_peripheral(peripherals[kind]);
    ASSERT_TRUE(devices[kind]);
    ASSERT_TRUE(logs[kind].subscribe(devices[kind], Direct));
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MockPeripheral& peripheral = peripherals[c.kind];
    // The logs and the mock's records grow across cases, so counts are taken first and only this
    // write's effect is compared.
    const std::size_t before = logs[c.kind].entries().size();
    const std::size_t method_writes = mock->writes(peripheral).size();
    ASSERT_TRUE(devices[c.kind]->write(c.report, false));
    const auto written = mock->writes(peripheral);
    // A null type marks writes that must skip the daemon's method and go over the acquired socket.
    if (c.type) {
      ASSERT_EQ(written.size(), method_writes + 1);
      EXPECT_EQ(written.back().value, c.value);
      EXPECT_EQ(written.back().type, c.type);
    } else {
      EXPECT_EQ(written.size(), method_writes);
      // The whole list has to equal this one value in each acquired case, which relies on
      // socket_writes giving only the writes since its last call.
      EXPECT_EQ(mock->socket_writes(peripheral), std::vector<Bytes>{c.value});
    }
    ASSERT_EQ(logs[c.kind].entries().size(), before + 1);
    EXPECT_EQ(logs[c.kind].entries().back().code, ErrorCode::None);
    // The write event carries the report as the device sent it: padded to 20 bytes for a fixed
    // characteristic, unchanged for a variable one.
    EXPECT_EQ(logs[c.kind].entries().back().report, c.kind == Fixed ? padded(c.report, 20) : c.report);
  }
  EXPECT_TRUE(std::static_pointer_cast<BluezGattDevice>(devices[VariableAcquired])->writes_acquired());
  EXPECT_FALSE(std::static_pointer_cast<BluezGattDevice>(devices[Variable])->writes_acquired());
}

TEST_F(BluezGattDeviceTest, RefusedWritesCarryTheirCodeInOneOnWrite) {
  struct Case {
    const char* name;
    Bytes report;
    bool blocking;
    bool write_fails;
    ErrorCode code;
  };
  const Case cases[] = {
      {"one byte", {0x11}, false, false, ErrorCode::WriteTooShort},
      {"empty", {}, false, false, ErrorCode::WriteTooShort},
      {"21 bytes", Bytes(21, 0x11), false, false, ErrorCode::WriteExceedsCollectionSize},
      {"blocking without notifications", padded({0x11, 0xFF}, 20), true, false, ErrorCode::WriteWithoutReadThread},
      {"refused by the daemon", padded({0x11, 0xFF}, 20), false, true, ErrorCode::WriteFailed},
  };
  MockPeripheral keyboard;
  keyboard.address = "C8:A1:B2:C3:D4:21";
  MockPeripheral refusing;
  refusing.address = "C8:A1:B2:C3:D4:22";
  refusing.write_fails = true;
  auto device = open_peripheral(keyboard);
  auto refusing_device = open_peripheral(refusing);
  ASSERT_TRUE(device && refusing_device);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the daemon's refusal uses the refusing peripheral. The other writes are rejected before
    // reaching the daemon, as the check after the loop shows.
    auto& target = c.write_fails ? refusing_device : device;
    WriteLog writes;
    // A fresh log per case, unsubscribed at its end, so it holds exactly this write's one event.
    ASSERT_TRUE(writes.subscribe(target, Direct));
    EXPECT_FALSE(target->write(c.report, c.blocking));
    EXPECT_EQ(last_error().code, c.code);
    ASSERT_EQ(writes.entries().size(), 1u);
    EXPECT_EQ(writes.entries()[0].code, c.code);
    // A refused write's event has an empty report alongside its code.
    EXPECT_TRUE(writes.entries()[0].report.empty());
    writes.unsubscribe(target);
  }
  EXPECT_TRUE(mock->writes(keyboard).empty());
  // With notifications on, the same blocking write goes out.
  ReadLog reads;
  ASSERT_TRUE(reads.subscribe(device, Direct));
  // With a read subscriber now present, the same blocking write that was refused above succeeds.
  EXPECT_TRUE(device->write(padded({0x11, 0xFF}, 20), true));
}

TEST_F(BluezGattDeviceTest, APeripheralThatDisconnectsMidUpdateIsUnpluggedAndItsWritesFail) {
  BluezPlugLog plugs;
  ASSERT_TRUE(plugs.subscribe(bus, Direct));
  MockPeripheral keyboard;
  auto device = open_peripheral(keyboard);
  ASSERT_TRUE(device);
  ReadLog reads;
  ASSERT_TRUE(reads.subscribe(device, Direct));
  WriteLog writes;
  ASSERT_TRUE(writes.subscribe(device, Direct));

  // Packets go out one after the other, as an image transfer sends them, until one is refused.
  std::atomic<bool> refused{false};
  // Sends blocking packets until one fails; the 100000 cap stops a device that never fails from
  // hanging the test.
  std::thread updater([&] {
    for (int packet = 0; packet < 100000 && !refused; ++packet) {
      if (!device->write(padded({0x11, 0xFF, 0x07, 0x1C, static_cast<Byte>(packet)}, 20), true)) refused = true;
    }
  });
  // Waiting for five write events makes sure the disconnect lands in the middle of the transfer.
  ASSERT_TRUE(writes.wait_for(5));
  // A notification sent during the transfer must still be read while the writes go on.
  ASSERT_TRUE(mock->notify(keyboard, {0x07, 0x1C, 0x00}));
  ASSERT_TRUE(reads.wait_for(1));
  ASSERT_TRUE(mock->disconnect(keyboard));
  // Waits until the latest plug event is an unplug.
  ASSERT_TRUE(plugs.wait_until([](const std::vector<BluezPlugEntry>& entries) {
    return !entries.empty() && !entries.back().plugged;
  }));
  // The thread ends only once a write has failed, so joining it after the unplug shows the
  // disconnect stopped the transfer.
  updater.join();

  EXPECT_TRUE(refused);
  const auto entries = writes.entries();
  // The failing write reports the closed handle, not a generic write failure.
  EXPECT_EQ(entries.back().code, ErrorCode::FileHandleClosed);
  EXPECT_EQ(plugs.story().back(), "-" + library_path(keyboard));
  // The departed device cannot be opened again, and closing it does not wait on anything.
  device->close();
  // The device in the unplug event cannot be opened again, and the attempt leaves OpenFailed.
  EXPECT_FALSE(plugs.entries().back().device->open());
  EXPECT_EQ(last_error().code, ErrorCode::OpenFailed);
  // Even a non-blocking write fails on the closed, departed device.
  EXPECT_FALSE(device->write(padded({0x11, 0xFF}, 20), false));
}

}  // namespace
}  // namespace dovod::test
