/*
 * Runs info: it surveys all devices with questions asked, picks the one the selector names, reads
 * its features, and renders device and features as JSON or text. Each failure returns through
 * ErrorResult with its own exit code.
 */
#include "app/ctl/InfoCommand.h"

#include "app/ctl/DeviceJson.h"
#include "app/ctl/DeviceText.h"
#include "dovod/PrintableText.h"

namespace vorn::ctl {

CommandResult RunInfo(const std::string& selector, bool json) {
  std::vector<DeviceSummary> devices;
  std::string error;
  if (!SurveyDevices(devices, error)) return ErrorResult("info", ExitCode::kFailed, error, json);
  const DeviceSummary* device = FindDevice(devices, selector);
  if (!device) {
    // The selector is echoed back, so it is passed through printable_text first.
    return ErrorResult("info", ExitCode::kNoDevice, "no device " + dovod::printable_text(selector), json);
  }
  std::vector<FeatureEntry> features;
  // A receiver speaks the older protocol, which has no feature table: it has none to list.
  if (!ReadFeatures(*device, features) && !device->is_receiver) {
    return ErrorResult("info", ExitCode::kFailed,
                       "device " + std::to_string(device->index) + " did not list its features", json);
  }
  // On success the code stays kOk and err stays empty.
  CommandResult result;
  if (json) {
    JsonWriter writer;
    BeginDocument(writer, "info", ExitCode::kOk);
    writer.Key("device");
    WriteDevice(writer, *device);
    writer.Key("features");
    WriteFeatures(writer, features);
    writer.EndObject();
    result.out = writer.text() + "\n";
  } else {
    result.out = DeviceText(*device) + FeaturesText(features);
  }
  return result;
}

}  // namespace vorn::ctl
