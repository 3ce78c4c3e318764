/*
 * Writes dovodctl's JSON documents through a JsonWriter. BeginDocument opens the top object and
 * writes the members every document starts with, but leaves the object open for the caller to add
 * members and close. WriteDevice and WriteFeatures each write one whole value, so each must follow
 * a Key. ErrorDocument builds the complete document of a failed command from these pieces.
 */
#include "app/ctl/DeviceJson.h"

namespace vorn::ctl {

void BeginDocument(JsonWriter& json, const std::string& command, ExitCode code) {
  json.BeginObject();
  json.Key("schema");
  json.Number(kJsonSchemaVersion);
  json.Key("command");
  json.String(command);
  json.Key("result");
  // "updated" replaces "ok" only when the command is exactly "update" and the code is kOk.
  json.String(ResultName(code, command == "update"));
  json.Key("exit_code");
  // The ExitCode's numeric value, 0 to 4.
  json.Number(static_cast<int>(code));
}

void WriteDevice(JsonWriter& json, const DeviceSummary& device) {
  json.BeginObject();
  json.Key("index");
  json.Number(device.index);
  json.Key("path");
  json.String(device.path);
  json.Key("transport");
  json.String(device.transport);
  json.Key("vendor_id");
  json.Number(device.vendor_id);
  json.Key("product_id");
  json.Number(device.product_id);
  json.Key("product_name");
  json.String(device.product_name);
  json.Key("name");
  json.String(device.name);
  json.Key("kind");
  json.String(device.is_receiver ? "receiver" : "device");
  json.Key("connected");
  json.Bool(device.connected);
  json.Key("mode");
  json.String(device.mode);
  json.Key("firmware_version");
  json.String(device.firmware_version);
  json.Key("firmware");
  json.BeginArray();
  for (const FirmwareEntity& e : device.firmware) {
    json.BeginObject();
    json.Key("entity");
    json.Number(e.entity);
    json.Key("type");
    json.Number(e.type);
    json.Key("prefix");
    json.String(e.prefix);
    json.Key("version");
    json.String(e.version);
    json.Key("build");
    json.String(e.build);
    json.Key("running");
    json.Bool(e.running);
    json.EndObject();
  }
  json.EndArray();
  json.Key("receiver");
  // Null when no receiver lists this device as paired.
  if (device.receiver) {
    json.Number(*device.receiver);
  } else {
    json.Null();
  }
  json.Key("slot");
  json.Number(device.slot);
  json.EndObject();
}

void WriteFeatures(JsonWriter& json, const std::vector<FeatureEntry>& features) {
  json.BeginArray();
  for (const FeatureEntry& f : features) {
    json.BeginObject();
    json.Key("id");
    json.Number(f.id);
    json.Key("index");
    json.Number(f.index);
    json.Key("version");
    json.Number(f.version);
    json.Key("obsolete");
    json.Bool(f.obsolete);
    json.Key("hidden");
    json.Bool(f.hidden);
    json.Key("engineering");
    json.Bool(f.engineering);
    json.EndObject();
  }
  json.EndArray();
}

std::string ErrorDocument(const std::string& command, ExitCode code, const std::string& message) {
  JsonWriter json;
  BeginDocument(json, command, code);
  json.Key("error");
  json.String(message);
  json.EndObject();
  // The trailing newline ends the output as a line.
  return json.text() + "\n";
}

}  // namespace vorn::ctl
