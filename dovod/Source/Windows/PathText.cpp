#include "Source/Windows/PathText.h"

#include <cstddef>
#include <cstdlib>
#include <cwchar>

#include "platform/WideText_win32.h"

namespace dovod {
namespace {

// Four hexadecimal digits; false for anything else.
bool parse_id(const std::string& text, unsigned& id) {
  if (text.size() != 4 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
  id = static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 16));
  return true;
}

}  // namespace

std::string path_text(std::wstring_view system_text) {
  std::string text = platform::to_utf8(system_text);
  // Only ASCII letters change: the bytes of a multi-byte UTF-8 character are all above 0x7f.
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string interface_path_of(const DEV_BROADCAST_HDR* header, const GUID& interface_class) {
  const auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
  const std::size_t name_offset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
  if (header->dbch_size < name_offset || !IsEqualGUID(record->dbcc_classguid, interface_class)) return {};
  // The name runs to the end of the record, which the sender may not have terminated.
  const std::size_t room = (header->dbch_size - name_offset) / sizeof(wchar_t);
  return path_text(std::wstring_view(record->dbcc_name, wcsnlen(record->dbcc_name, room)));
}

bool ids_from_path(const std::string& path, unsigned& vendor_id, unsigned& product_id) {
  const std::size_t at = path.find("}_dev_vid&02");
  if (at == std::string::npos || at + 25 > path.size()) return false;
  unsigned vendor = 0, product = 0;
  if (!parse_id(path.substr(at + 12, 4), vendor) || !parse_id(path.substr(at + 21, 4), product)) return false;
  vendor_id = vendor;
  product_id = product;
  return true;
}

}  // namespace dovod
