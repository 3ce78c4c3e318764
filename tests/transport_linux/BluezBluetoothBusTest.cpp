// The pairing layer on Linux: hidraw nodes of the maker's devices reached over Bluetooth, joined
// with the pairing and link the Bluetooth daemon (python3-dbusmock's template on a private bus)
// reports for the node's address.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "BluezPairingFixture.h"
#include "dovod/LastError.h"

namespace dovod::test {
namespace {

constexpr const char* kNode = "/dev/hidraw3";
// As the kernel writes HID_UNIQ: lower case, where the daemon's Address is upper case.
constexpr const char* kUniq = "c8:a1:b2:c3:d4:e5";
constexpr const char* kAdapter = "/org/bluez/hci0";

class BluezPairing : public BluezPairingFixture {
 protected:
  // The keyboard added, paired and connected, its node present, the buses made.
  std::shared_ptr<PairingDevice> paired_keyboard() {
    // Each step short-circuits, so a failed add, pair or connect returns null before any node is
    // presented, and callers stop at ASSERT_NE. The pairing goes through control, while the link
    // goes through the mock.
    if (mock->add(keyboard).empty() || !control->pair(keyboard) || !mock->connect(keyboard)) return nullptr;
    // The node is on the Bluetooth bus and carries the kernel's lower-case address, so the pairing
    // layer has to match it against the daemon's upper-case Address.
    source->present = {hid_node(kNode, kHidBusBluetooth, kUniq)};
    // The buses are made only after the daemon holds the paired, connected keyboard, so the first
    // listing already sees the pairing.
    make_buses(mock->address());
    auto device = listed(kNode);
    // A listed device that fails to open counts as missing, so callers get either an open device
    // or null.
    if (device && !device->open()) return nullptr;
    return device;
  }

  // It keeps its defaults. The cases that expect a join rely on its address matching kUniq apart
  // from letter case.
  MockPeripheral keyboard;
};

TEST_F(BluezPairing, APairedDevicesNodeFollowsItsLinkAndStaysWhileTheLinkIsDown) {
  auto device = paired_keyboard();
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(device->is_bluetooth());
  // The joined device is expected to report 2. The unpaired cases below expect the inner node's
  // own type instead.
  EXPECT_EQ(device->bus_type(), 2);
  EXPECT_TRUE(device->connected());
  EXPECT_EQ(device->radio(), kAdapter);
  EXPECT_EQ(device->bluetooth()->name(), "Vorn keyboard");

  // The link drops through the daemon, and connected() follows it by signal, which is why the next
  // line waits instead of checking once.
  ASSERT_TRUE(mock->disconnect(keyboard));
  ASSERT_TRUE(wait([&] { return !device->connected(); }));
  EXPECT_FALSE(device->verify_connection_following_timeout());
  // Only disconnected: the device is still the one listed, and nothing was unplugged.
  EXPECT_EQ(listed(kNode), device);
  // An empty story means no plug or unplug reached the log, because losing the link alone does not
  // unplug the device.
  EXPECT_TRUE(log->story().empty());

  ASSERT_TRUE(mock->connect(keyboard));
  ASSERT_TRUE(wait([&] { return device->connected(); }));
  // Reconnecting brings no arrival either: the same object simply becomes connected again.
  EXPECT_TRUE(log->story().empty());
}

TEST_F(BluezPairing, ADeviceOfferingHidOverGattOnlyIsBluetoothLowEnergy) {
  // Paired and offering HID over GATT, but with no connect call, so the link stays down.
  ASSERT_TRUE(mock->add(keyboard).size() && control->pair(keyboard) && control->offer(keyboard, kHidOverGatt));
  source->present = {hid_node(kNode, kHidBusBluetooth, kUniq)};
  make_buses(mock->address());
  auto device = listed(kNode);
  ASSERT_NE(device, nullptr);
  // Expected 3 here, against 2 for the connected keyboard of the test above.
  EXPECT_EQ(device->bus_type(), 3);
  // Paired but its link is down.
  EXPECT_FALSE(device->bluetooth()->connected());
}

struct Unpairing {
  const char* name;
  // Makes the daemon lose the pairing in one way, and returns whether the mock took the change.
  std::function<bool(BluezMock&, BluezPairingControl&, const MockPeripheral&)> happen;
};

// Lets gtest name the case in failure output.
void PrintTo(const Unpairing& u, std::ostream* os) { *os << u.name; }

class BluezUnpairing : public BluezPairing, public ::testing::WithParamInterface<Unpairing> {};

TEST_P(BluezUnpairing, UnplugsTheDeviceAndForgetsIt) {
  auto device = paired_keyboard();
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(GetParam().happen(*mock, *control, keyboard));
  // The layer learns of the change by a daemon signal, so the unplug is waited for.
  ASSERT_TRUE(wait([&] { return !log->story().empty(); }));
  // Exactly one removal of the node and no arrival.
  EXPECT_EQ(log->story(), std::vector<std::string>{std::string("-") + kNode});
  EXPECT_FALSE(device->bluetooth()->verify_pairing());
  // Both the device's own check and the bus's lookup by node path must now deny the pairing.
  EXPECT_FALSE(bluetooth->device_paired_on_path(kNode));
}

INSTANTIATE_TEST_SUITE_P(
    Daemon, BluezUnpairing,
    ::testing::Values(
        Unpairing{"the device is removed",
                  [](BluezMock& m, BluezPairingControl&, const MockPeripheral& p) { return m.remove(p); }},
        Unpairing{"its pairing is dropped",
                  [](BluezMock&, BluezPairingControl& c, const MockPeripheral& p) { return c.set_paired(p, false); }},
        Unpairing{"its adapter is removed",
                  [](BluezMock&, BluezPairingControl& c, const MockPeripheral&) { return c.remove_adapter(); }}),
    [](const auto& info) {
      std::string name = info.param.name;
      // Test names may hold only letters, digits and underscores, so each other character becomes
      // '_'. For example, "its pairing is dropped" becomes "its_pairing_is_dropped".
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST_F(BluezPairing, AnAdaptersRemovalIsToldToTheBussUsers) {
  auto device = paired_keyboard();
  ASSERT_NE(device, nullptr);
  // Records each radio removal the bus announces, for the wait below.
  struct Radios : Subscriber<IBluetoothBus::RadioArrivalRemovalExternal> {
    void onRadioRemoval(std::string radio) override { removed.add(radio); }
    Recorder<std::string> removed;
  } radios;
  ASSERT_TRUE(radios.subscribe(bluetooth, Direct));
  EXPECT_TRUE(bluetooth->radio_present(kAdapter));
  ASSERT_TRUE(control->remove_adapter());
  // The adapter's removal reaches the bus by signal, so the recorder waits for its first entry.
  ASSERT_TRUE(radios.removed.wait_for(1));
  EXPECT_EQ(radios.removed.entries(), std::vector<std::string>{kAdapter});
  EXPECT_FALSE(bluetooth->radio_present(kAdapter));
  // The device's view of its radio follows the bus's view.
  EXPECT_FALSE(device->bluetooth()->radio_present());
}

// Nodes that no pairing reaches pass through the pairing bus as they are.
struct UnpairedNode {
  const char* name;
  std::uint32_t bus_type;
  const char* uniq;
  bool paired;           // the daemon's device with the keyboard's address is paired
  const char* property;  // a property of that device then made a string, whatever its type
  const char* text;
};

void PrintTo(const UnpairedNode& n, std::ostream* os) { *os << n.name; }

class BluezUnpairedNode : public BluezPairing, public ::testing::WithParamInterface<UnpairedNode> {};

TEST_P(BluezUnpairedNode, PassesThroughUnchanged) {
  const UnpairedNode& n = GetParam();
  // The daemon always knows the keyboard, and each case changes one thing so that the node must
  // not join it.
  ASSERT_FALSE(mock->add(keyboard).empty());
  if (n.paired) {
    ASSERT_TRUE(control->pair(keyboard));
  }
  if (n.property) {
    // set_device_text turns the property into a string, so a Paired or Adapter of the wrong type
    // has to count as absent.
    ASSERT_TRUE(mock->set_device_text(keyboard, n.property, n.text));
  }
  source->present = {hid_node(kNode, n.bus_type, n.uniq)};
  make_buses(mock->address());
  // The error is cleared first, so the check at the end shows that listing and opening set none.
  set_last_error(ErrorCode::None);

  auto device = listed(kNode);
  ASSERT_NE(device, nullptr);
  EXPECT_FALSE(device->is_bluetooth());
  // A node that does not join keeps its inner node's bus type unchanged.
  EXPECT_EQ(device->bus_type(), device->inner()->bus_type());
  ASSERT_TRUE(device->open());
  EXPECT_TRUE(device->connected());
  EXPECT_EQ(last_error().code, ErrorCode::None);
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, BluezUnpairedNode,
    ::testing::Values(
        UnpairedNode{"wired_with_the_paired_address", 0x03, kUniq, true, nullptr, nullptr},
        UnpairedNode{"bluetooth_without_address", kHidBusBluetooth, "", true, nullptr, nullptr},
        UnpairedNode{"bluetooth_of_an_unknown_address", kHidBusBluetooth, "00:11:22:33:44:55", true, nullptr, nullptr},
        UnpairedNode{"bluetooth_not_paired", kHidBusBluetooth, kUniq, false, nullptr, nullptr},
        UnpairedNode{"bluetooth_paired_of_the_wrong_type", kHidBusBluetooth, kUniq, true, "Paired", "true"},
        UnpairedNode{"bluetooth_adapter_of_the_wrong_type", kHidBusBluetooth, kUniq, true, "Adapter", kAdapter}),
    [](const auto& info) { return std::string(info.param.name); });

// Without the Bluetooth daemon, or without any bus, every node is simply not paired.
class BluezPairingWithoutDaemon : public BluezPairing, public ::testing::WithParamInterface<const char*> {};

TEST_P(BluezPairingWithoutDaemon, NodesAreNotPairedAndNoErrorIsLeft) {
  vorn::testing::PrivateDbus empty;
  // "no bus" points at a socket path that does not exist, so connecting fails outright. "empty
  // bus" is a live bus on which nothing owns the daemon's name.
  const std::string address = std::string(GetParam()) == "empty bus" ? empty.address() : "unix:path=/nonexistent/bus";
  // An empty address means the private bus did not start; why() gives the reason.
  ASSERT_FALSE(address.empty()) << empty.why();
  source->present = {hid_node(kNode, kHidBusBluetooth, kUniq)};
  make_buses(address);
  set_last_error(ErrorCode::None);

  auto device = listed(kNode);
  ASSERT_NE(device, nullptr);
  EXPECT_FALSE(device->is_bluetooth());
  // A missing daemon or bus is not an error for the listing.
  EXPECT_EQ(last_error().code, ErrorCode::None);
}

// Maps each parameter to a fixed test name, since the strings hold a space.
INSTANTIATE_TEST_SUITE_P(Buses, BluezPairingWithoutDaemon, ::testing::Values("empty bus", "no bus"),
                         [](const auto& info) { return std::string(info.param) == "empty bus" ? "EmptyBus" : "NoBus"; });

}  // namespace
}  // namespace dovod::test
