#pragma once
// The JSON forms of dovodctl's answers (docs/DOVODCTL.md holds the schema): the members that every
// document starts with, a device, its features, and the document of a command that ended in error.

#include <string>
#include <vector>

#include "app/ctl/DeviceSurvey.h"
#include "app/ctl/ExitCode.h"
#include "app/ctl/JsonWriter.h"

namespace vorn::ctl {

// The version of the documents' layout; raised only when a member changes meaning or goes away.
inline constexpr int kJsonSchemaVersion = 1;

// Opens the document's object with "schema", "command", "result" and "exit_code".
void BeginDocument(JsonWriter& json, const std::string& command, ExitCode code);
void WriteDevice(JsonWriter& json, const DeviceSummary& device);
void WriteFeatures(JsonWriter& json, const std::vector<FeatureEntry>& features);

// A whole document for a command that ended with `code` and `message` ("error").
std::string ErrorDocument(const std::string& command, ExitCode code, const std::string& message);

}  // namespace vorn::ctl
