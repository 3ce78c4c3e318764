#pragma once
// The mouse's firmware as a plain state machine, as KeyboardModel is the keyboard's: a request in,
// the reports it answers with out. Its answers follow the layouts of docs/FEATURE_LAYOUTS.md.
// It keeps no time and no thread; SimMouse serialises calls.

#include <cstdint>
#include <optional>

#include "FeatureAnswers.h"
#include "sim/MouseState.h"
#include "sim/Scenario.h"

namespace sim {

class MouseModel {
 public:
  explicit MouseModel(const MouseSetup& setup);

  ModelResult handle(const Bytes& request);
  // What the mouse forgets without power: the cookie and the settings a host made; its profile
  // memory stays.
  void power_loss();

  int index_of(int feature_id) const;
  int feature_at(int index) const;
  const MouseState& state() const { return state_; }
  // A wireless-status notification as the mouse sends it after its link came back.
  Bytes wireless_status(bool reconnect, bool powerswitch) const;

 private:
  struct OpenWrite {
    std::uint16_t sector = 0;
    std::uint16_t offset = 0;
    std::uint16_t length = 0;
    Bytes received;
  };

  ModelResult dispatch(const Bytes& request);
  ModelResult firmware_info(const Bytes& request) const;
  ModelResult battery(const Bytes& request) const;
  ModelResult special_keys(const Bytes& request);
  ModelResult wheel(const Bytes& request);
  ModelResult dpi(const Bytes& request);
  ModelResult report_rate(const Bytes& request);
  ModelResult onboard_profiles(const Bytes& request);
  ModelResult profile_write(const Bytes& request);
  bool is_profile(Byte memory, Byte page) const;

  const FirmwareVersion version_;
  MouseState state_;
  std::optional<OpenWrite> write_;
};

}  // namespace sim
