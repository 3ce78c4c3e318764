#pragma once
// The Bluetooth LE GATT types of the Windows SDK that the cross compiler's headers lack, declared
// with the layouts the Windows API documents, since the system reads and writes them as they are.
// Only what the GATT transport uses is here.

#include <windows.h>

#include <cstddef>

namespace dovod::gatt {

// BTH_LE_GATT_DESCRIPTOR_TYPE, an enumeration of the size of an int.
enum class DescriptorType : int {
  CharacteristicExtendedProperties = 0,
  CharacteristicUserDescription = 1,
  ClientCharacteristicConfiguration = 2,
  ServerCharacteristicConfiguration = 3,
  CharacteristicFormat = 4,
  CharacteristicAggregateFormat = 5,
  CustomDescriptor = 6,
};

}  // namespace dovod::gatt

struct _BTH_LE_UUID {
  BOOLEAN IsShortUuid;
  union {
    USHORT ShortUuid;
    GUID LongUuid;
  } Value;
};

struct _BTH_LE_GATT_SERVICE {
  _BTH_LE_UUID ServiceUuid;
  USHORT AttributeHandle;
};

struct _BTH_LE_GATT_CHARACTERISTIC {
  USHORT ServiceHandle;
  _BTH_LE_UUID CharacteristicUuid;
  USHORT AttributeHandle;
  USHORT CharacteristicValueHandle;
  BOOLEAN IsBroadcastable;
  BOOLEAN IsReadable;
  BOOLEAN IsWritable;
  BOOLEAN IsWritableWithoutResponse;
  BOOLEAN IsSignedWritable;
  BOOLEAN IsNotifiable;
  BOOLEAN IsIndicatable;
  BOOLEAN HasExtendedProperties;
};

struct _BTH_LE_GATT_DESCRIPTOR {
  USHORT ServiceHandle;
  USHORT CharacteristicHandle;
  dovod::gatt::DescriptorType DescriptorType;
  _BTH_LE_UUID DescriptorUuid;
  USHORT AttributeHandle;
};

// A value of DataSize bytes; the system's records are longer than the declared one byte of Data.
struct _BTH_LE_GATT_CHARACTERISTIC_VALUE {
  ULONG DataSize;
  UCHAR Data[1];
};

struct _BTH_LE_GATT_DESCRIPTOR_VALUE {
  dovod::gatt::DescriptorType DescriptorType;
  _BTH_LE_UUID DescriptorUuid;
  union {
    struct {
      BOOLEAN IsReliableWriteEnabled;
      BOOLEAN IsAuxiliariesWritable;
    } CharacteristicExtendedProperties;
    struct {
      BOOLEAN IsSubscribeToNotification;
      BOOLEAN IsSubscribeToIndication;
    } ClientCharacteristicConfiguration;
    struct {
      BOOLEAN IsBroadcast;
    } ServerCharacteristicConfiguration;
    struct {
      UCHAR Format;
      UCHAR Exponent;
      _BTH_LE_UUID Unit;
      UCHAR NameSpace;
      _BTH_LE_UUID Description;
    } CharacteristicFormat;
  };
  ULONG DataSize;
  UCHAR Data[1];
};

// The parameter of a value-changed registration: NumCharacteristics records follow in memory.
struct _BLUETOOTH_GATT_VALUE_CHANGED_EVENT_REGISTRATION {
  USHORT NumCharacteristics;
  _BTH_LE_GATT_CHARACTERISTIC Characteristics[1];
};

// What a value-changed callback receives as its event parameter.
struct _BLUETOOTH_GATT_VALUE_CHANGED_EVENT {
  USHORT ChangedAttributeHandle;
  size_t CharacteristicValueDataSize;
  _BTH_LE_GATT_CHARACTERISTIC_VALUE* CharacteristicValue;
};

namespace dovod::gatt {

using Uuid = _BTH_LE_UUID;
using Service = _BTH_LE_GATT_SERVICE;
using Characteristic = _BTH_LE_GATT_CHARACTERISTIC;
using Descriptor = _BTH_LE_GATT_DESCRIPTOR;
using CharacteristicValue = _BTH_LE_GATT_CHARACTERISTIC_VALUE;
using DescriptorValue = _BTH_LE_GATT_DESCRIPTOR_VALUE;
using ValueChangedRegistration = _BLUETOOTH_GATT_VALUE_CHANGED_EVENT_REGISTRATION;
using ValueChangedEvent = _BLUETOOTH_GATT_VALUE_CHANGED_EVENT;

using EventType = int;                // BTH_LE_GATT_EVENT_TYPE
using EventHandle = HANDLE;           // BLUETOOTH_GATT_EVENT_HANDLE
using ReliableWriteContext = ULONG64;  // BTH_LE_GATT_RELIABLE_WRITE_CONTEXT
using EventCallback = void(CALLBACK*)(EventType event, PVOID event_out, PVOID context);

constexpr EventType kCharacteristicValueChangedEvent = 0;

// BLUETOOTH_GATT_FLAG_*
constexpr ULONG kFlagNone = 0x00000000;
constexpr ULONG kFlagWriteWithoutResponse = 0x00000020;

// The offset of the data in a value record, and so the size of a record without data.
constexpr std::size_t kValueHeaderSize = offsetof(CharacteristicValue, Data);

}  // namespace dovod::gatt
