#pragma once
// Device paths and instance identifiers as the transport keeps them: the system's UTF-16 turned into
// UTF-8 and lower-cased one character at a time, so that two spellings Windows treats as one path
// compare equal as plain strings. Also what such a path tells about its device.

#include <windows.h>
// clang-format off
#include <dbt.h>
// clang-format on

#include <string>
#include <string_view>

namespace dovod {

std::string path_text(std::wstring_view system_text);

// The path of an interface-arrival or removal record of `interface_class`, as path_text gives it;
// empty for a record of another class or one too short to hold a name.
std::string interface_path_of(const DEV_BROADCAST_HDR* header, const GUID& interface_class);

// A Bluetooth LE interface has no HID attributes; its path carries the ids after "}_dev_vid&02" as
// four hexadecimal digits each ("...}_dev_vid&023a7c_pid&b3f1..."). False, leaving both as they
// were, when the path has no such ids.
bool ids_from_path(const std::string& path, unsigned& vendor_id, unsigned& product_id);

}  // namespace dovod
