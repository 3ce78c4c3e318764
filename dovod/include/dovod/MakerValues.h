#pragma once
// Identifiers that the maker's hardware carries. These values are our own configuration; they are
// not any real vendor's ids.

#include <array>
#include <cstdint>

namespace dovod::maker {

constexpr unsigned kVendorId = 0x3A7C;

// The keyboard, in its application firmware and in its bootloader (same product id).
constexpr unsigned kKeyboardPid = 0xB3F1;
// A product that has only the long-report collection.
constexpr unsigned kLongReportOnlyPid = 0xB3F8;

// The maker's receivers occupy this product-id range.
constexpr unsigned kReceiverPidFirst = 0xC500;
constexpr unsigned kReceiverPidLast = 0xC5FF;

// One row of the receiver table: product id, receiver type code, number of device slots, and
// whether its paired devices share the receiver-wide named mutex.
struct ReceiverRow {
  unsigned pid;
  int type_code;
  int slots;
  bool shared_mutex;
};

constexpr std::array<ReceiverRow, 8> kReceivers{{
    {0xC510, 4, 6, true},    // R1
    {0xC511, 4, 2, true},    // R2
    {0xC512, 10, 2, true},   // R3
    {0xC520, 12, 1, false},  // R4
    {0xC521, 12, 1, false},  // R5
    {0xC522, 12, 7, false},  // R6
    {0xC530, 13, 1, false},  // R7
    {0xC531, 4, 1, false},   // R8
}};

// The receiver row of a product id, or null when the id is not a receiver of the table.
constexpr const ReceiverRow* receiver_row(unsigned pid) {
  for (const ReceiverRow& row : kReceivers) {
    if (row.pid == pid) return &row;
  }
  return nullptr;
}

// The products the library speaks to: the keyboard, the long-report product and the receivers of
// the table.
constexpr bool known_product(unsigned pid) {
  return pid == kKeyboardPid || pid == kLongReportOnlyPid || receiver_row(pid) != nullptr;
}

// A 128-bit UUID in the field order of a Windows GUID (the text form's groups from left to right).
struct Uuid {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::array<std::uint8_t, 8> data4;
};

// The GATT service of the maker's protocol; Windows also names the device interfaces of devices
// that offer it by this UUID. {7c3a0d10-5e2b-4f6a-9c41-b3f1a7e20001}
constexpr Uuid kGattServiceUuid{0x7c3a0d10, 0x5e2b, 0x4f6a, {0x9c, 0x41, 0xb3, 0xf1, 0xa7, 0xe2, 0x00, 0x01}};
// The protocol's input and output characteristic of the service, in its two kinds: values always of
// the length of a long report without its first two bytes, or of the length of their content.
// {7c3a0d11-5e2b-4f6a-9c41-b3f1a7e20001} and {7c3a0d12-5e2b-4f6a-9c41-b3f1a7e20001}
constexpr Uuid kGattFixedLengthCharacteristicUuid{0x7c3a0d11, 0x5e2b, 0x4f6a,
                                                  {0x9c, 0x41, 0xb3, 0xf1, 0xa7, 0xe2, 0x00, 0x01}};
constexpr Uuid kGattVariableLengthCharacteristicUuid{0x7c3a0d12, 0x5e2b, 0x4f6a,
                                                     {0x9c, 0x41, 0xb3, 0xf1, 0xa7, 0xe2, 0x00, 0x01}};

constexpr bool in_receiver_range(unsigned pid) {
  return pid >= kReceiverPidFirst && pid <= kReceiverPidLast;
}

}  // namespace dovod::maker
