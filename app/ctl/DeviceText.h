#pragma once
// The plain-text forms of dovodctl's answers, for people at a terminal. Everything a device reports
// passes through printable_text, so no device can move the cursor or forge a line.

#include <string>
#include <vector>

#include "app/ctl/DeviceSurvey.h"

namespace vorn::ctl {

// Two lines or more: index, ids, transport, names, mode and version, where it hangs, then its
// firmware entities, then its path.
std::string DeviceText(const DeviceSummary& device);
// One line a feature: index, id, version and flags.
std::string FeaturesText(const std::vector<FeatureEntry>& features);

}  // namespace vorn::ctl
