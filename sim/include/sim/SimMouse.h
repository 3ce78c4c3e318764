#pragma once
// The simulated mouse: its firmware (MouseModel), the wire between it and the receiver with the
// scenario's latency, and its radio link, which a test drops and restores. It answers on a thread
// of its own and reaches the host only through its receiver slot.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/MouseState.h"
#include "sim/Scenario.h"

namespace sim {

class KeyboardUplink;
class MouseModel;
class Scheduler;

class SimMouse : public std::enable_shared_from_this<SimMouse> {
 public:
  SimMouse(const MouseSetup& setup, const Timing& timing);
  ~SimMouse();
  SimMouse(const SimMouse&) = delete;
  SimMouse& operator=(const SimMouse&) = delete;

  // The receiver slot its reports and link changes go to. Set by the receiver.
  void set_uplink(std::weak_ptr<KeyboardUplink> uplink);

  // A request from the host (device index 0xFF); false when the link is down.
  bool receive(const Bytes& report);
  // Another program's request: the mouse carries it out and its replies reach our reader as well.
  void inject_foreign_request(const Bytes& request);
  // A notification of the feature `feature_id` (the mouse's buttons or battery at work).
  void notify(int feature_id, int function, const Bytes& payload);

  // The radio link drops (out of range): the receiver announces it, requests go unanswered and
  // the mouse keeps every setting.
  void link_lost();
  // The link is back: the receiver announces it, and the mouse sends its wireless status.
  void link_back();
  // The batteries run out and are replaced: the link drops and returns, and the mouse forgets the
  // settings a host made (MouseModel::power_loss).
  void power_cycle();

  bool reachable() const;
  bool on_mouse_thread() const;
  // The index of a feature; -1 when the mouse has none.
  int feature_index(int feature_id) const;
  // A copy of everything the mouse holds now.
  MouseState state() const;

 private:
  void come_back(bool powered_up);
  void arrive(const Bytes& request, std::uint64_t epoch);
  void send(std::vector<Bytes> reports, std::uint64_t epoch);
  void deliver(const Bytes& report, std::uint64_t epoch);
  void announce(bool up);
  std::uint64_t current_epoch() const;

  const Timing timing_;
  mutable std::mutex mutex_;
  std::unique_ptr<MouseModel> model_;
  bool link_up_ = true;
  // Counts link losses; a report in flight when the link went down is never delivered.
  std::uint64_t epoch_ = 0;
  std::weak_ptr<KeyboardUplink> uplink_;
  // Last, so that it stops before anything its tasks use goes away.
  std::unique_ptr<Scheduler> scheduler_;
};

}  // namespace sim
