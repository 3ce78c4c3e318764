/*
 * Surveys the devices and renders them as a JSON document with a "devices" array or as text, one
 * DeviceText block per device. A survey that finds nothing still succeeds, printing "no devices".
 */
#include "app/ctl/ListCommand.h"

#include "app/ctl/DeviceJson.h"
#include "app/ctl/DeviceText.h"

namespace vorn::ctl {

CommandResult RunList(bool json) {
  std::vector<DeviceSummary> devices;
  std::string error;
  // A failed survey ends the command with kFailed before any output is built, in the mode the
  // caller asked for.
  if (!SurveyDevices(devices, error)) return ErrorResult("list", ExitCode::kFailed, error, json);
  CommandResult result;
  if (json) {
    JsonWriter writer;
    BeginDocument(writer, "list", ExitCode::kOk);
    writer.Key("devices");
    writer.BeginArray();
    for (const DeviceSummary& device : devices) WriteDevice(writer, device);
    writer.EndArray();
    writer.EndObject();
    result.out = writer.text() + "\n";
  } else if (devices.empty()) {
    result.out = "no devices\n";
  } else {
    for (const DeviceSummary& device : devices) result.out += DeviceText(device);
  }
  return result;
}

}  // namespace vorn::ctl
