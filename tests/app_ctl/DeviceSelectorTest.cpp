/*
 * Checks FindDevice, which picks a DeviceSummary by a selector that is either a 1-based index or a
 * path. A selector of digits only is read as an index, so the device whose path is "12" is not
 * found by it. The path with every backslash doubled, as the text output shows it, also matches.
 */
#include <gtest/gtest.h>

#include "app/ctl/DeviceSurvey.h"

namespace vorn::ctl {
namespace {

TEST(CtlDeviceSelector, FindsByIndexOrByPathAsGivenOrAsShown) {
  std::vector<DeviceSummary> devices(3);
  const char* paths[] = {"/dev/hidraw3", "\\\\?\\hid#vid_3a7c&pid_b3f1#7&1", "12"};
  for (int i = 0; i < 3; ++i) {
    devices[i].index = i + 1;
    devices[i].path = paths[i];
  }
  const struct {
    std::string selector;
    int index;  // 0: none
  } cases[] = {
      {"1", 1},
      {"03", 3},
      {"/dev/hidraw3", 1},
      {"\\\\?\\hid#vid_3a7c&pid_b3f1#7&1", 2},
      {"\\\\\\\\?\\\\hid#vid_3a7c&pid_b3f1#7&1", 2},  // copied from the text output
      {"12", 0},                                      // a number is an index, never a path
      {"0", 0},
      {"4", 0},
      {"9999999", 0},
      {"1x", 0},
      {"/dev/hidraw", 0},
  };
  for (const auto& c : cases) {
    const DeviceSummary* found = FindDevice(devices, c.selector);
    EXPECT_EQ(found ? found->index : 0, c.index) << c.selector;
  }
}

}  // namespace
}  // namespace vorn::ctl
