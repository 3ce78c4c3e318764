/*
 * Turns the reply of the Bluetooth daemon's GetManagedObjects call into BluezObjects records and
 * picks out the connected devices that carry the maker's GATT service. call_get_managed_objects
 * fetches the reply, and read_managed_objects walks its nested dictionaries one object at a time.
 * For each object, read_interfaces hands every known interface to read_properties and the typed
 * variant readers, and skips the others. maker_gatt_targets then joins the three lists by object
 * path: device to service through Service.device, and service to characteristic through
 * Characteristic.service. UUIDs are compared as lower-case text produced by uuid_text.
 */
#include "Source/Linux/BluezObjects.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "dovod/xLog.h"

namespace dovod {
namespace {

constexpr const char* kObjectsTag = "BluezGattBus";
constexpr const char* kObjectsFn = "dovod::read_managed_objects";

// True when `reported` equals `ours` with only `reported` folded to lower case, so `ours` must
// already be lower case, as uuid_text produces it. Strings of different lengths fail at once, so a
// short or padded UUID never matches.
bool same_uuid_text(const std::string& reported, const std::string& ours) {
  if (reported.size() != ours.size()) return false;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(reported[i])) != ours[i]) return false;
  }
  return true;
}

// Reads a variant whose content must be `type` ("s", "o" or "b") into `out`; a variant of another
// type is skipped and leaves `out` alone. Negative on a malformed message.
int read_variant(sd_bus_message* m, const char* name, const char* type, std::string* text, bool* flag) {
  const char* contents = nullptr;
  // Peeking the variant's contents signature before entering it lets a mismatched variant be
  // skipped whole, leaving the cursor after it. When `flag` is given a boolean is read, which
  // sd-bus delivers into an int, hence the conversion. Otherwise a string or object path is read
  // by `type[0]`.
  int r = sd_bus_message_peek_type(m, nullptr, &contents);
  if (r < 0) return r;
  if (!contents || std::strcmp(contents, type) != 0) {
    xLog(kObjectsTag, LOG_DEBUG, kObjectsFn, "property %s has type %s, not %s: ignored", name, contents ? contents : "?", type);
    return sd_bus_message_skip(m, "v");
  }
  r = sd_bus_message_enter_container(m, SD_BUS_TYPE_VARIANT, type);
  if (r < 0) return r;
  if (flag) {
    int value = 0;
    r = sd_bus_message_read_basic(m, SD_BUS_TYPE_BOOLEAN, &value);
    if (r >= 0) *flag = value != 0;
  } else {
    const char* value = nullptr;
    r = sd_bus_message_read_basic(m, type[0], &value);
    if (r >= 0 && value) *text = value;
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(m);
}

// Reads a variant that must hold an array of strings ("as"); another type is skipped and leaves
// `out` alone.
int read_text_array_variant(sd_bus_message* m, const char* name, std::vector<std::string>& out) {
  const char* contents = nullptr;
  int r = sd_bus_message_peek_type(m, nullptr, &contents);
  if (r < 0) return r;
  if (!contents || std::strcmp(contents, "as") != 0) {
    xLog(kObjectsTag, LOG_DEBUG, kObjectsFn, "property %s has type %s, not as: ignored", name, contents ? contents : "?");
    return sd_bus_message_skip(m, "v");
  }
  r = sd_bus_message_enter_container(m, SD_BUS_TYPE_VARIANT, "as");
  if (r < 0) return r;
  // Values collect in a local vector and reach `out` only after the whole array and its closing
  // have been read, so a malformed array leaves the earlier value in place.
  std::vector<std::string> values;
  r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "s");
  if (r < 0) return r;
  const char* value = nullptr;
  while ((r = sd_bus_message_read_basic(m, SD_BUS_TYPE_STRING, &value)) > 0) values.emplace_back(value ? value : "");
  // read_basic returns 0 past the last string, which ends the loop; a negative result stops the
  // parse here.
  if (r < 0) return r;
  r = sd_bus_message_exit_container(m);
  if (r < 0) return r;
  out = std::move(values);
  return sd_bus_message_exit_container(m);
}

// The properties of one interface (a{sv}): those of `wanted` are read, the rest skipped.
template <typename Take>
int read_properties(sd_bus_message* m, Take take) {
  // Each entry's name goes to `take`, which must consume the variant that follows, by reading or
  // skipping it, or the following exit_container fails. Entering returns 0 after the last entry,
  // which ends the loop.
  int r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sv}");
  if (r < 0) return r;
  while ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
    const char* name = nullptr;
    r = sd_bus_message_read_basic(m, SD_BUS_TYPE_STRING, &name);
    if (r < 0) return r;
    r = take(name ? name : "");
    if (r < 0) return r;
    r = sd_bus_message_exit_container(m);
    if (r < 0) return r;
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(m);
}

int read_interfaces(sd_bus_message* m, const std::string& path, BluezObjects& out) {
  // Every interface of the object is either read or skipped, so the cursor ends after this
  // object's dictionary. An object with several known interfaces yields one record in each
  // matching list, all sharing `path`. A record is added only when its properties parsed. An error
  // returns at once and leaves the earlier records in `out` for the caller to clear.
  int r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sa{sv}}");
  if (r < 0) return r;
  while ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sa{sv}")) > 0) {
    const char* interface = nullptr;
    r = sd_bus_message_read_basic(m, SD_BUS_TYPE_STRING, &interface);
    if (r < 0) return r;
    const std::string name = interface ? interface : "";
    if (name == kBluezDeviceInterface) {
      BluezObjects::Device device;
      device.path = path;
      r = read_properties(m, [&](const std::string& property) {
        if (property == "Connected") return read_variant(m, "Connected", "b", nullptr, &device.connected);
        if (property == "Modalias") return read_variant(m, "Modalias", "s", &device.modalias, nullptr);
        if (property == "Address") return read_variant(m, "Address", "s", &device.address, nullptr);
        if (property == "Paired") return read_variant(m, "Paired", "b", nullptr, &device.paired);
        if (property == "Adapter") return read_variant(m, "Adapter", "o", &device.adapter, nullptr);
        if (property == "Alias") return read_variant(m, "Alias", "s", &device.alias, nullptr);
        if (property == "UUIDs") return read_text_array_variant(m, "UUIDs", device.uuids);
        return sd_bus_message_skip(m, "v");
      });
      if (r >= 0) out.devices.push_back(std::move(device));
    } else if (name == kBluezAdapterInterface) {
      // Adapter properties are not needed; only the object path is kept.
      r = sd_bus_message_skip(m, "a{sv}");
      if (r >= 0) out.adapters.push_back(path);
    } else if (name == kBluezGattServiceInterface) {
      BluezObjects::Service service;
      service.path = path;
      r = read_properties(m, [&](const std::string& property) {
        if (property == "UUID") return read_variant(m, "UUID", "s", &service.uuid, nullptr);
        if (property == "Device") return read_variant(m, "Device", "o", &service.device, nullptr);
        return sd_bus_message_skip(m, "v");
      });
      if (r >= 0) out.services.push_back(std::move(service));
    } else if (name == kBluezGattCharacteristicInterface) {
      BluezObjects::Characteristic characteristic;
      characteristic.path = path;
      r = read_properties(m, [&](const std::string& property) {
        if (property == "UUID") return read_variant(m, "UUID", "s", &characteristic.uuid, nullptr);
        if (property == "Service") return read_variant(m, "Service", "o", &characteristic.service, nullptr);
        return sd_bus_message_skip(m, "v");
      });
      if (r >= 0) out.characteristics.push_back(std::move(characteristic));
    } else {
      r = sd_bus_message_skip(m, "a{sv}");
    }
    if (r < 0) return r;
    r = sd_bus_message_exit_container(m);
    if (r < 0) return r;
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(m);
}

}  // namespace

int call_get_managed_objects(sd_bus* bus, sd_bus_error* error, sd_bus_message** reply) {
  sd_bus_message* call = nullptr;
  int r = sd_bus_message_new_method_call(bus, &call, kBluezService, "/", "org.freedesktop.DBus.ObjectManager",
                                         "GetManagedObjects");
  // Each step runs only while the earlier ones succeeded, and the call message is released either
  // way. On success the caller owns `*reply` and must unref it.
  if (r >= 0) r = sd_bus_message_set_auto_start(call, 0);
  // A timeout of 0 makes sd-bus use its default method-call timeout.
  if (r >= 0) r = sd_bus_call(bus, call, 0, error, reply);
  sd_bus_message_unref(call);
  return r;
}

bool read_managed_objects(sd_bus_message* reply, BluezObjects& out) {
  // Cleared first so that records from an earlier reply never mix with this one.
  out = {};
  int r = sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "{oa{sa{sv}}}");
  if (r < 0) {
    xLog(kObjectsTag, LOG_WARNING, kObjectsFn, "GetManagedObjects answered a%s, not a{oa{sa{sv}}}",
         sd_bus_message_get_signature(reply, 1) ? sd_bus_message_get_signature(reply, 1) : "?");
    return false;
  }
  // Each entry pairs an object path with its interfaces. Entering returns 0 past the last entry,
  // and the loop breaks on the first error.
  while ((r = sd_bus_message_enter_container(reply, SD_BUS_TYPE_DICT_ENTRY, "oa{sa{sv}}")) > 0) {
    const char* path = nullptr;
    r = sd_bus_message_read_basic(reply, SD_BUS_TYPE_OBJECT_PATH, &path);
    if (r >= 0) r = read_interfaces(reply, path ? path : "", out);
    if (r >= 0) r = sd_bus_message_exit_container(reply);
    if (r < 0) break;
  }
  if (r >= 0) r = sd_bus_message_exit_container(reply);
  if (r < 0) {
    xLog(kObjectsTag, LOG_WARNING, kObjectsFn, "GetManagedObjects reply is malformed, err=%d", -r);
    // Cleared again so that a malformed reply never leaves a partial tree: the caller gets either
    // every object or none.
    out = {};
    return false;
  }
  return true;
}

std::string lower_text(std::string text) {
  // The cast to unsigned char keeps bytes above 0x7F from reaching tolower as negative values,
  // which the C library does not accept.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string uuid_text(const maker::Uuid& uuid) {
  // The 36 characters of the text form plus the terminator fit. %x yields lower-case digits,
  // matching what same_uuid_text expects of `ours`.
  char text[40];
  std::snprintf(text, sizeof(text), "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", uuid.data1, uuid.data2,
                uuid.data3, uuid.data4[0], uuid.data4[1], uuid.data4[2], uuid.data4[3], uuid.data4[4], uuid.data4[5],
                uuid.data4[6], uuid.data4[7]);
  return text;
}

// Example: "usb:v3A7CpB3F1d0100" gives ids "v3A7CpB3F1d0100", so vendor is 0x3A7C = 14972 and
// product is 0xB3F1 = 46065. `vendor` and `product` are written only on success, so a failed parse
// leaves the caller's values as they were.
bool ids_from_modalias(const std::string& modalias, unsigned& vendor, unsigned& product) {
  const auto colon = modalias.find(':');
  if (colon == std::string::npos) return false;
  // Exactly "v" four hex digits "p" four hex digits follow the bus name.
  const std::string ids = modalias.substr(colon + 1);
  // Anything after the tenth character, such as the "d0100" part, is ignored.
  if (ids.size() < 10 || ids[0] != 'v' || ids[5] != 'p') return false;
  for (std::size_t i : {1u, 2u, 3u, 4u, 6u, 7u, 8u, 9u}) {
    if (!std::isxdigit(static_cast<unsigned char>(ids[i]))) return false;
  }
  vendor = static_cast<unsigned>(std::strtoul(ids.substr(1, 4).c_str(), nullptr, 16));
  product = static_cast<unsigned>(std::strtoul(ids.substr(6, 4).c_str(), nullptr, 16));
  return true;
}

std::vector<BluezGattTarget> maker_gatt_targets(const BluezObjects& objects) {
  // The maker's UUIDs are converted once per call, then compared case-insensitively against the
  // daemon's text.
  const std::string service_uuid = uuid_text(maker::kGattServiceUuid);
  const std::string fixed_uuid = uuid_text(maker::kGattFixedLengthCharacteristicUuid);
  const std::string variable_uuid = uuid_text(maker::kGattVariableLengthCharacteristicUuid);
  std::vector<BluezGattTarget> targets;
  for (const auto& device : objects.devices) {
    // Disconnected devices are left out even while their GATT objects are still listed.
    if (!device.connected) continue;
    BluezGattTarget target;
    target.device_path = device.path;
    for (const auto& service : objects.services) {
      if (service.device != device.path || !same_uuid_text(service.uuid, service_uuid)) continue;
      for (const auto& characteristic : objects.characteristics) {
        if (characteristic.service != service.path) continue;
        const bool fixed = same_uuid_text(characteristic.uuid, fixed_uuid);
        if (!fixed && !same_uuid_text(characteristic.uuid, variable_uuid)) continue;
        // The first matching characteristic is taken, and it is replaced only by a fixed-length
        // one while the current pick is variable-length. Variable then fixed ends on the fixed
        // one, and fixed then variable keeps the fixed one. Among several fixed-length ones the
        // first wins, across all of the device's matching services.
        if (target.characteristic_path.empty() || (fixed && !target.fixed_length)) {
          target.characteristic_path = characteristic.path;
          target.fixed_length = fixed;
        }
      }
    }
    if (target.characteristic_path.empty()) continue;
    // The result is ignored: without a usable modalias the ids keep BluezGattTarget's default of
    // 0.
    ids_from_modalias(device.modalias, target.vendor_id, target.product_id);
    targets.push_back(std::move(target));
  }
  return targets;
}

}  // namespace dovod
