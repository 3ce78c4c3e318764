// The pairing bus over a fake HID bus and a fake Bluetooth stack: devices that no pairing reaches
// pass through unchanged, paired devices follow their pairing, link and radio.
#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PairingFixture.h"
#include "Source/KnownBluetoothDevices.h"
#include "Source/PairingDevice.h"
#include "dovod/LastError.h"

namespace dovod::testing {
namespace {

// Keeps every read and write the wrapper passes on, plus each write's error, in arrival order; the
// tests subscribe it Direct and check the vectors right after each call.
class ReadWriteLog : public Subscriber<IHardwareDevice::Read>, public Subscriber<IHardwareDevice::Write> {
 public:
  void onRead(Bytes report, bool, unsigned, unsigned) override { reads.push_back(report); }
  void onWrite(Bytes report, ErrorCode error, unsigned) override {
    writes.push_back(report);
    errors.push_back(error);
  }
  std::vector<Bytes> reads;
  std::vector<Bytes> writes;
  std::vector<ErrorCode> errors;
};

// A request written through the wrapper that must reach the collection byte for byte.
const Bytes kRequest = {0x10, 0xFF, 0x00, 0x1A, 0x00, 0x00, 0x00};

// Gives nullptr when a listed device is not a PairingDevice wrapper.
std::shared_ptr<PairingDevice> as_pairing(const std::shared_ptr<IHardwareDevice>& device) {
  return std::dynamic_pointer_cast<PairingDevice>(device);
}

TEST_F(PairingTest, ADeviceNoPairingReachesIsPassedThroughUnchanged) {
  auto usb = fake->AddPresent("hid#usb_kbd", maker::kKeyboardPid, 0);
  usb->timeout_ms = 1234;
  usb->receiver_detail_value = 7;
  make_bus();
  const auto listed = pairing->devices();
  ASSERT_EQ(listed.size(), 1u);
  const auto wrapper = as_pairing(listed[0]);
  ASSERT_NE(wrapper, nullptr);
  EXPECT_FALSE(wrapper->is_bluetooth());
  EXPECT_EQ(wrapper->bus(), pairing);
  EXPECT_EQ(wrapper->path(), "hid#usb_kbd");
  EXPECT_EQ(wrapper->pid(), maker::kKeyboardPid);
  EXPECT_EQ(wrapper->product_name(), usb->product_name());
  // With no pairing and collection kind 0, the wrapper reports the collection's own kind, 0.
  EXPECT_EQ(wrapper->bus_type(), 0);
  // The timeout and receiver detail set on the fake come back unchanged, so the wrapper asks its
  // collection for them.
  EXPECT_EQ(wrapper->command_timeout_ms(), 1234);
  EXPECT_EQ(wrapper->receiver_detail(), 7);
  EXPECT_EQ(wrapper->report_length(), usb->report_length());

  // Connection, opening, I/O and verification are the wrapped collection's.
  EXPECT_TRUE(wrapper->connected());
  ASSERT_TRUE(wrapper->open());
  EXPECT_EQ(usb->opens.load(), 1);
  ReadWriteLog io;
  ConnectLog links;
  ASSERT_TRUE(io.Subscriber<IHardwareDevice::Read>::subscribe(wrapper, Direct));
  ASSERT_TRUE(io.Subscriber<IHardwareDevice::Write>::subscribe(wrapper, Direct));
  ASSERT_TRUE(links.subscribe(wrapper, Direct));
  EXPECT_TRUE(wrapper->write(kRequest, true));
  EXPECT_EQ(usb->written(), std::vector<Bytes>{kRequest});
  EXPECT_EQ(io.writes, std::vector<Bytes>{kRequest});
  usb->SimulateRead({0x11, 0xFF, 0x01});
  EXPECT_EQ(io.reads, (std::vector<Bytes>{Bytes{0x11, 0xFF, 0x01}}));
  usb->write_fails = true;
  // A failed write still raises a Write event, which carries WriteFailed.
  EXPECT_FALSE(wrapper->write(kRequest, false));
  EXPECT_EQ(io.errors.back(), ErrorCode::WriteFailed);
  usb->SimulateDisconnect();
  EXPECT_FALSE(wrapper->connected());
  usb->SimulateConnect();
  EXPECT_EQ(links.events, (std::vector<std::string>{"disconnect", "connect"}));
  usb->verify_answer = false;
  EXPECT_FALSE(wrapper->verify_connection_following_timeout());
  wrapper->close();
  EXPECT_EQ(usb->closes.load(), 1);

  // Nobody listening any more: the collection is let go of.
  io.Subscriber<IHardwareDevice::Read>::unsubscribe(wrapper);
  // After the Read unsubscribe this report reaches nobody, so reads keeps its single entry.
  usb->SimulateRead({0x11, 0xFF, 0x02});
  EXPECT_EQ(io.reads.size(), 1u);

  unplug("hid#usb_kbd");
  // Without a pairing a removal is a plain unplug, carrying the same wrapper object that was
  // listed.
  EXPECT_EQ(log.events, std::vector<std::string>{"-hid#usb_kbd"});
  EXPECT_EQ(log.unplugged[0], wrapper);
}

TEST_F(PairingTest, APathKeepsItsWrapperAcrossListingsAndArrivals) {
  fake->AddPresent("hid#usb_kbd", maker::kKeyboardPid, 0);
  make_bus();
  const auto first = pairing->devices();
  const auto second = pairing->devices();
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  // Two listings give the same wrapper object for one path, not a new one each time.
  EXPECT_EQ(first[0], second[0]);

  plug("hid#usb_mouse");
  ASSERT_EQ(log.plugged.size(), 1u);
  // An arrival is announced already wrapped.
  EXPECT_NE(as_pairing(log.plugged[0]), nullptr);
  EXPECT_EQ(pairing->devices().size(), 2u);
}

TEST_F(PairingTest, TheKindOfADeviceComesFromItsPairing) {
  struct Case {
    const char* what;
    bool paired;
    bool low_energy;
    int collection_kind;
    int expected;
  };
  // A pairing decides the kind: classic gives 2 and low energy 3; an unpaired device keeps its
  // collection's kind, 0 or 2.
  const Case cases[] = {
      {"classic pairing", true, false, 0, 2},
      {"low energy pairing", true, true, 0, 3},
      {"no pairing, directly attached", false, false, 0, 0},
      {"no pairing, a kind of its own", false, false, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = std::string("hid#") + c.what;
    if (c.paired) stack->Pair(path, kRadio, c.low_energy);
    fake->AddPresent(path, maker::kKeyboardPid, c.collection_kind);
  }
  make_bus();
  for (const auto& device : pairing->devices()) {
    for (const Case& c : cases) {
      // The listing's order is not relied on; each device is matched to its case by path.
      if (device->path() != std::string("hid#") + c.what) continue;
      EXPECT_EQ(device->bus_type(), c.expected) << c.what;
      EXPECT_EQ(as_pairing(device)->is_bluetooth(), c.paired) << c.what;
    }
  }
}

TEST_F(PairingTest, ADeviceWhosePairingIsLostIsUnplugged) {
  enum class Found { ByRefresh, ByUnpairEvent };
  for (Found found : {Found::ByRefresh, Found::ByUnpairEvent}) {
    SCOPED_TRACE(found == Found::ByRefresh ? "refresh" : "unpair event");
    // Each pass rebuilds the singleton, the fake bus and the stack, so the second pass starts with
    // no wrapper or event left from the first.
    CDovod::instance().reset_for_testing();
    ASSERT_TRUE(host.attach());
    fake = FakeHardwareBus::create();
    stack = std::make_shared<FakeBluetoothBus>();
    fake->AddBluetooth(stack);
    log.events.clear();
    auto bt = stack->Pair("hid#bt_kbd", kRadio);
    stack->Pair("hid#bt_other", kRadio);
    fake->AddPresent("hid#bt_kbd", maker::kKeyboardPid);
    fake->AddPresent("hid#bt_other", maker::kKeyboardPid);
    make_bus();
    ASSERT_EQ(pairing->devices().size(), 2u);

    // Either a refresh finds paired cleared or the stack raises an unpair event; both ways only
    // hid#bt_kbd must be unplugged and forgotten.
    if (found == Found::ByRefresh) {
      bt->paired = false;
      pairing->refresh();
    } else {
      bt->SimulateUnpair();
    }
    // Whatever was queued on the run loop is delivered before the log is checked.
    host.pump();
    EXPECT_EQ(log.events, std::vector<std::string>{"-hid#bt_kbd"});
    EXPECT_EQ(pairing->known_devices().count("hid#bt_kbd"), 0u);
    EXPECT_EQ(pairing->known_devices().count("hid#bt_other"), 1u);
    // Gone for good: the next check finds nothing more to unplug.
    pairing->refresh();
    host.pump();
    EXPECT_EQ(log.events.size(), 1u);
  }
}

TEST_F(PairingTest, ADeviceUnpluggedWhileStillPairedIsOnlyDisconnected) {
  stack->Pair("hid#bt_kbd", kRadio);
  auto first = fake->AddPresent("hid#bt_kbd", maker::kKeyboardPid);
  make_bus();
  const auto listed = pairing->devices();
  ASSERT_EQ(listed.size(), 1u);
  const auto wrapper = as_pairing(listed[0]);
  ASSERT_TRUE(wrapper->open());
  ConnectLog links;
  ReadWriteLog io;
  ASSERT_TRUE(links.subscribe(wrapper, RunLoop));
  ASSERT_TRUE(io.Subscriber<IHardwareDevice::Read>::subscribe(wrapper, Direct));
  ASSERT_TRUE(io.Subscriber<IHardwareDevice::Write>::subscribe(wrapper, Direct));

  // The pairing still holds, so the collection's removal closes it and raises a disconnect on the
  // wrapper instead of an unplug on the bus.
  unplug("hid#bt_kbd");
  EXPECT_TRUE(log.events.empty());
  EXPECT_EQ(links.events, std::vector<std::string>{"disconnect"});
  EXPECT_FALSE(wrapper->connected());
  EXPECT_EQ(first->closes.load(), 1);
  // With no collection behind it the write fails with NotConnected, both in last_error and in the
  // Write event.
  EXPECT_FALSE(wrapper->write(kRequest, false));
  EXPECT_EQ(last_error().code, ErrorCode::NotConnected);
  EXPECT_EQ(io.errors, std::vector<ErrorCode>{ErrorCode::NotConnected});
  // Still one of the bus's devices: the manager keeps it while the pairing lasts.
  EXPECT_EQ(pairing->devices(), std::vector<std::shared_ptr<IHardwareDevice>>{wrapper});

  // The collection comes back as a new object; the wrapper takes it over, opened and listened to.
  auto second = plug("hid#bt_kbd");
  EXPECT_TRUE(log.events.empty());
  EXPECT_EQ(links.events, (std::vector<std::string>{"disconnect", "connect"}));
  EXPECT_TRUE(wrapper->connected());
  // The wrapper now reads and writes through the new collection, so the old one's late report
  // below is not passed on.
  EXPECT_EQ(wrapper->inner(), second);
  EXPECT_EQ(second->opens.load(), 1);
  EXPECT_TRUE(wrapper->write(kRequest, false));
  EXPECT_EQ(second->written(), std::vector<Bytes>{kRequest});
  EXPECT_TRUE(first->written().empty());
  second->SimulateRead({0x11, 0xFF, 0x05});
  first->SimulateRead({0x11, 0xFF, 0x06});
  EXPECT_EQ(io.reads, (std::vector<Bytes>{Bytes{0x11, 0xFF, 0x05}}));
}

TEST_F(PairingTest, ADeviceUnpluggedAfterItsPairingEndedIsUnplugged) {
  auto bt = stack->Pair("hid#bt_kbd", kRadio);
  fake->AddPresent("hid#bt_kbd", maker::kKeyboardPid);
  make_bus();
  const auto listed = pairing->devices();
  ASSERT_EQ(listed.size(), 1u);
  // The pairing ends before the removal, so the removal becomes a real unplug of the listed
  // wrapper, which leaves the listing, and sets no error.
  bt->paired = false;
  unplug("hid#bt_kbd");
  EXPECT_EQ(log.events, std::vector<std::string>{"-hid#bt_kbd"});
  EXPECT_EQ(log.unplugged[0], listed[0]);
  EXPECT_TRUE(pairing->devices().empty());
  EXPECT_EQ(last_error().code, ErrorCode::None);
}

TEST_F(PairingTest, TheConnectionFollowsTheBluetoothLink) {
  auto bt = stack->Pair("hid#bt_kbd", kRadio);
  fake->AddPresent("hid#bt_kbd", maker::kKeyboardPid);
  make_bus();
  const auto wrapper = pairing->devices().at(0);
  ConnectLog links;
  ASSERT_TRUE(links.subscribe(wrapper, Direct));
  EXPECT_TRUE(wrapper->connected());
  EXPECT_TRUE(wrapper->verify_connection_following_timeout());

  bt->SimulateLinkDown();
  EXPECT_FALSE(wrapper->connected());
  // The collection still answers, but the stack says the link is down: the device is not in reach.
  EXPECT_FALSE(wrapper->verify_connection_following_timeout());
  // A second link-down while the link is already down raises no event, so the log holds exactly
  // one disconnect and one connect.
  bt->SimulateLinkDown();
  bt->SimulateLinkUp();
  EXPECT_TRUE(wrapper->connected());
  EXPECT_EQ(links.events, (std::vector<std::string>{"disconnect", "connect"}));
}

TEST_F(PairingTest, ARadiosRemovalTakesThePairingsOfItsDevicesOnly) {
  stack->Pair("hid#bt_a", kRadio);
  auto forgetful = stack->Pair("hid#bt_b", kRadio);
  stack->Pair("hid#bt_c", kOtherRadio);
  for (const char* path : {"hid#bt_a", "hid#bt_b", "hid#bt_c", "hid#usb_kbd"}) {
    fake->AddPresent(path, maker::kKeyboardPid);
  }
  make_bus();
  ASSERT_EQ(pairing->devices().size(), 4u);
  // A device that hears of the removal first may already have forgotten its radio.
  forgetful->forget_radio();

  // Both devices on kRadio are unplugged, the one that forgot its radio too; the kOtherRadio
  // device and the unpaired USB keyboard stay.
  stack->SimulateRadioRemoval(kRadio);
  host.pump();
  EXPECT_EQ(log.events, (std::vector<std::string>{"-hid#bt_a", "-hid#bt_b"}));
  const auto known = pairing->known_devices();
  EXPECT_EQ(known.size(), 1u);
  EXPECT_EQ(known.count("hid#bt_c"), 1u);
  // The other radio's device keeps its wrapper and its link.
  bool other_radio_kept = false;
  for (const auto& device : pairing->devices()) {
    if (device->path() == "hid#bt_c") other_radio_kept = as_pairing(device)->is_bluetooth() && device->connected();
  }
  EXPECT_TRUE(other_radio_kept);
}

TEST_F(PairingTest, TheBluetoothDevicesMetAreRecordedInTheDataDirectory) {
  ScratchFolder folder;
  stack->Pair("hid#bt_kbd", kRadio, true);
  auto bt = stack->Pair("hid#bt_mouse", kOtherRadio);
  fake->AddPresent("hid#bt_kbd", maker::kKeyboardPid);
  fake->AddPresent("hid#usb_kbd", maker::kKeyboardPid);
  make_bus();
  ASSERT_EQ(pairing->devices().size(), 2u);
  // Setting the directory writes the record at once: of the two pairings only hid#bt_kbd is
  // present, and hid#usb_kbd has no pairing, so one entry is written.
  pairing->persistent_data_directory(folder.dir());

  const std::string file = folder.file(KnownBluetoothDevicesFile::kFileName);
  auto recorded = KnownBluetoothDevicesFile::read(file);
  ASSERT_EQ(recorded.size(), 1u);
  const KnownBluetoothDevice& kbd = recorded.at("hid#bt_kbd");
  EXPECT_EQ(kbd.pid, maker::kKeyboardPid);
  EXPECT_EQ(kbd.radio, kRadio);
  // The kind is ble because this device was paired as low energy.
  EXPECT_EQ(kbd.interface_kind, "ble");

  // The mouse's arrival adds it to the file, and its unpair event, once pumped, takes it out
  // again.
  plug("hid#bt_mouse");
  EXPECT_EQ(KnownBluetoothDevicesFile::read(file).count("hid#bt_mouse"), 1u);
  bt->SimulateUnpair();
  host.pump();
  EXPECT_EQ(KnownBluetoothDevicesFile::read(file).count("hid#bt_mouse"), 0u);
}

TEST_F(PairingTest, ARecordOfDevicesNoLongerPairedIsPrunedAndADamagedOneIgnored) {
  ScratchFolder folder;
  const std::string file = folder.file(KnownBluetoothDevicesFile::kFileName);
  KnownBluetoothDevices old;
  old["hid#still_paired"] = {"hid#still_paired", 0x1234, "Old keyboard", kRadio, "bluetooth"};
  old["hid#unpaired_since"] = {"hid#unpaired_since", 0x1235, "Old mouse", kRadio, "bluetooth"};
  ASSERT_TRUE(KnownBluetoothDevicesFile::write(file, old));
  stack->Pair("hid#still_paired", kRadio);
  make_bus();
  // Loading the old record keeps only entries the stack still has paired and rewrites the file
  // without the rest.
  pairing->persistent_data_directory(folder.dir());
  EXPECT_EQ(pairing->known_devices().size(), 1u);
  EXPECT_EQ(KnownBluetoothDevicesFile::read(file).count("hid#unpaired_since"), 0u);

  // A damaged record is no record: the bus starts from what it meets.
  {
    std::ofstream(file, std::ios::trunc) << "<devices><device path=\"hid#x\" pid=";
  }
  fake->AddPresent("hid#still_paired", maker::kKeyboardPid);
  // A second bus over the same fake reads the damaged file as empty, then records hid#still_paired
  // once its listing meets it.
  auto fresh = std::make_shared<PairingBus>(manager(), fake);
  fresh->persistent_data_directory(folder.dir());
  // The record stays empty until a listing meets a paired device, so this check must come before
  // devices().
  EXPECT_TRUE(fresh->known_devices().empty());
  EXPECT_EQ(fresh->devices().size(), 1u);
  EXPECT_EQ(KnownBluetoothDevicesFile::read(file).size(), 1u);
}

}  // namespace
}  // namespace dovod::testing

namespace dovod::testing {
namespace {

// A collection that learns its ids when it is first opened, as a hidraw node that has just arrived.
class IdentityOnOpen : public FakeHardwareDevice {
 public:
  using FakeHardwareDevice::FakeHardwareDevice;
  // pid stays 0 until an open succeeds; close never clears opened_, so the ids last after closing.
  unsigned pid() override { return opened_ ? FakeHardwareDevice::pid() : 0; }
  bool open() override {
    opened_ = FakeHardwareDevice::open();
    return opened_;
  }

 private:
  std::atomic<bool> opened_{false};
};

TEST(PairingDeviceIdentity, TheWrapperAnswersTheIdsItsCollectionLearnsOnOpening) {
  auto arrived = std::make_shared<IdentityOnOpen>("hid#arrived", maker::kKeyboardPid);
  // Only the collection matters here; the other arguments are empty or do nothing.
  auto wrapper = PairingDevice::create({}, arrived, nullptr, [](const std::string&) {});
  // The wrapper asks its collection each time rather than keeping the pid it saw when wrapped: 0
  // before the open, the keyboard's pid after.
  EXPECT_EQ(wrapper->pid(), 0u);
  ASSERT_TRUE(wrapper->open());
  EXPECT_EQ(wrapper->pid(), maker::kKeyboardPid);
  wrapper->close();
  // The pid survives the close because the collection keeps what it learned.
  EXPECT_EQ(wrapper->pid(), maker::kKeyboardPid);
}

}  // namespace
}  // namespace dovod::testing
