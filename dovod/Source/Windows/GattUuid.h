#pragma once
// The maker's UUIDs as Windows spells them, and the comparison of a UUID the Bluetooth stack
// reports, which may come in its 16-bit short form, with one of them.

#include <windows.h>

#include "Source/Windows/BluetoothLeTypes.h"
#include "dovod/MakerValues.h"

namespace dovod::gatt {

inline GUID to_guid(const maker::Uuid& uuid) {
  GUID guid{uuid.data1, uuid.data2, uuid.data3, {}};
  for (int i = 0; i < 8; ++i) guid.Data4[i] = uuid.data4[i];
  return guid;
}

// A short UUID stands for 0000xxxx-0000-1000-8000-00805f9b34fb, the Bluetooth base UUID.
inline GUID to_guid(const Uuid& uuid) {
  if (!uuid.IsShortUuid) return uuid.Value.LongUuid;
  return GUID{uuid.Value.ShortUuid, 0x0000, 0x1000, {0x80, 0x00, 0x00, 0x80, 0x5f, 0x9b, 0x34, 0xfb}};
}

inline bool same_uuid(const Uuid& reported, const maker::Uuid& ours) {
  return IsEqualGUID(to_guid(reported), to_guid(ours)) != 0;
}

}  // namespace dovod::gatt
