// Reading the Bluetooth daemon's object tree: replies that are not of the expected form, properties
// of the wrong type, and which devices among well-formed objects are the maker's peripherals.
// The replies are built here as the daemon would send them, then read back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "OtherUser.h"
#include "PrivateDbus.h"
#include "Source/Linux/BluezObjects.h"

namespace dovod::test {
namespace {

constexpr const char* kDevice = "/org/bluez/hci0/dev_C8_A1_B2_C3_D4_E5";
constexpr const char* kService = "/org/bluez/hci0/dev_C8_A1_B2_C3_D4_E5/service0010";
constexpr const char* kCharacteristic = "/org/bluez/hci0/dev_C8_A1_B2_C3_D4_E5/service0010/char0011";
constexpr const char* kServiceUuid = "7c3a0d10-5e2b-4f6a-9c41-b3f1a7e20001";
constexpr const char* kFixedUuid = "7c3a0d11-5e2b-4f6a-9c41-b3f1a7e20001";
constexpr const char* kVariableUuid = "7c3a0d12-5e2b-4f6a-9c41-b3f1a7e20001";

// The private bus and a client connection, used only to build messages that the reader then
// parses.
class BluezObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VORN_REQUIRE_DBUS_TOOLS(false);
    ASSERT_FALSE(dbus.address().empty()) << dbus.why();
    int r = sd_bus_new(&bus);
    if (r >= 0) r = sd_bus_set_address(bus, dbus.address().c_str());
    if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
    if (r >= 0) r = sd_bus_start(bus);
    ASSERT_GE(r, 0);
  }
  void TearDown() override {
    if (bus) sd_bus_flush_close_unref(bus);
  }

  // A message whose body `fill` writes, sealed and ready to read as a reply.
  std::unique_ptr<sd_bus_message, void (*)(sd_bus_message*)> message(const std::function<int(sd_bus_message*)>& fill) {
    sd_bus_message* m = nullptr;
    EXPECT_GE(sd_bus_message_new_signal(bus, &m, "/", "org.vorn.Test", "Objects"), 0);
    EXPECT_GE(fill(m), 0);
    EXPECT_GE(sd_bus_message_seal(m, ++cookie, 0), 0);
    EXPECT_GE(sd_bus_message_rewind(m, 1), 0);
    return {m, [](sd_bus_message* p) { sd_bus_message_unref(p); }};
  }

  // The usual tree of one peripheral, with the Connected value and the characteristic's UUID given.
  static int peripheral(sd_bus_message* m, int connected, const char* characteristic_uuid) {
    // Three objects: the device with Connected, Modalias and UUIDs, the service pointing to the
    // device, and the characteristic pointing to the service. The characteristic also has an
    // Introspectable interface with no properties, which the reader must pass over.
    return sd_bus_message_append(
        m, "a{oa{sa{sv}}}", 3,
        kDevice, 1, "org.bluez.Device1", 3, "Connected", "b", connected, "Modalias", "s", "usb:v3A7CpB3F1d0100",
        "UUIDs", "as", 1, kServiceUuid,
        kService, 1, "org.bluez.GattService1", 2, "UUID", "s", kServiceUuid, "Device", "o", kDevice,
        kCharacteristic, 2, "org.bluez.GattCharacteristic1", 3, "UUID", "s", characteristic_uuid, "Service", "o",
        kService, "Flags", "as", 1, "notify", "org.freedesktop.DBus.Introspectable", 0);
  }

  vorn::testing::PrivateDbus dbus;
  sd_bus* bus = nullptr;
  std::uint64_t cookie = 0;
};

TEST_F(BluezObjectsTest, AConnectedPeripheralOfTheMakerIsATargetWithItsIdsAndCharacteristic) {
  struct Case {
    const char* name;
    int connected;
    const char* uuid;
    bool target;
    bool fixed;
  };
  // The upper-case UUID still matches. A peripheral that is not connected, or whose only
  // characteristic has another UUID, is read but is no target.
  const Case cases[] = {
      {"fixed length", 1, kFixedUuid, true, true},
      {"variable length", 1, kVariableUuid, true, false},
      {"upper-case UUID", 1, "7C3A0D11-5E2B-4F6A-9C41-B3F1A7E20001", true, true},
      {"not connected", 0, kFixedUuid, false, false},
      {"another characteristic", 1, "00002a19-0000-1000-8000-00805f9b34fb", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = message([&](sd_bus_message* m) { return peripheral(m, c.connected, c.uuid); });
    BluezObjects objects;
    ASSERT_TRUE(read_managed_objects(m.get(), objects));
    // Every Device1 object is kept after reading, whether or not it turns out to be a target.
    EXPECT_EQ(objects.devices.size(), 1u);
    const auto targets = maker_gatt_targets(objects);
    ASSERT_EQ(targets.size(), c.target ? 1u : 0u);
    if (!c.target) continue;
    EXPECT_EQ(targets[0].device_path, kDevice);
    EXPECT_EQ(targets[0].characteristic_path, kCharacteristic);
    EXPECT_EQ(targets[0].fixed_length, c.fixed);
    // The ids come from the Modalias "usb:v3A7CpB3F1d0100": v gives 0x3A7C and p gives 0xB3F1.
    EXPECT_EQ(targets[0].vendor_id, 0x3A7Cu);
    EXPECT_EQ(targets[0].product_id, 0xB3F1u);
  }
}

TEST_F(BluezObjectsTest, PropertiesOfTheWrongTypeAreAbsentAndMalformedRepliesAreRefused) {
  // Each property the bus relies on, sent with another type: the device is no target, and nothing
  // after the odd value is lost.
  auto odd = message([](sd_bus_message* m) {
    // Connected is a string, Modalias a uint32, the service's UUID an empty byte array, its Device
    // a string and the characteristic's Service a string array. Only the characteristic's UUID has
    // the right type.
    return sd_bus_message_append(
        m, "a{oa{sa{sv}}}", 3,
        kDevice, 1, "org.bluez.Device1", 2, "Connected", "s", "true", "Modalias", "u", 7u,
        kService, 1, "org.bluez.GattService1", 2, "UUID", "ay", 0, "Device", "s", kDevice,
        kCharacteristic, 1, "org.bluez.GattCharacteristic1", 2, "UUID", "s", kFixedUuid, "Service", "as", 1,
        kService);
  });
  BluezObjects objects;
  ASSERT_TRUE(read_managed_objects(odd.get(), objects));
  ASSERT_EQ(objects.devices.size(), 1u);
  EXPECT_FALSE(objects.devices[0].connected);
  EXPECT_TRUE(objects.devices[0].modalias.empty());
  ASSERT_EQ(objects.services.size(), 1u);
  EXPECT_TRUE(objects.services[0].uuid.empty());
  EXPECT_TRUE(objects.services[0].device.empty());
  ASSERT_EQ(objects.characteristics.size(), 1u);
  EXPECT_EQ(objects.characteristics[0].uuid, kFixedUuid);
  EXPECT_TRUE(objects.characteristics[0].service.empty());
  EXPECT_TRUE(maker_gatt_targets(objects).empty());

  // Replies of another signature leave nothing behind.
  const std::function<int(sd_bus_message*)> malformed[] = {
      [](sd_bus_message* m) { return sd_bus_message_append(m, "as", 1, kDevice); },
      [](sd_bus_message* m) { return sd_bus_message_append(m, "a{sv}", 1, "Connected", "b", 1); },
      [](sd_bus_message* m) { return sd_bus_message_append(m, "a{oa{sv}}", 1, kDevice, 1, "Connected", "b", 1); },
      [](sd_bus_message*) { return 0; },
  };
  for (const auto& fill : malformed) {
    auto m = message(fill);
    // A leftover device is added before each read, so the test shows that a refused reply also
    // clears what the output held before.
    objects.devices.push_back({});
    EXPECT_FALSE(read_managed_objects(m.get(), objects));
    EXPECT_TRUE(objects.devices.empty());
  }
}

TEST(BluezModalias, IdsAreReadOnlyFromTheirExactForm) {
  struct Case {
    const char* modalias;
    bool ok;
    unsigned vendor;
    unsigned product;
  };
  // Hex digits are accepted in either case and the bluetooth: prefix is accepted too. A product id
  // that is too short, non-hex digits, p before v, a missing prefix and an empty string are all
  // refused, and the outputs stay 0.
  const Case cases[] = {
      {"usb:v3A7CpB3F1d0100", true, 0x3A7C, 0xB3F1},
      {"bluetooth:v3a7cpb3f1d0001", true, 0x3A7C, 0xB3F1},
      {"usb:v3A7CpB3F", false, 0, 0},
      {"usb:vXYZWp1234d0001", false, 0, 0},
      {"usb:p3A7Cv1234d0001", false, 0, 0},
      {"v3A7CpB3F1d0100", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modalias);
    unsigned vendor = 0, product = 0;
    EXPECT_EQ(ids_from_modalias(c.modalias, vendor, product), c.ok);
    EXPECT_EQ(vendor, c.vendor);
    EXPECT_EQ(product, c.product);
  }
}

}  // namespace
}  // namespace dovod::test
