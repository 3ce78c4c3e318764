/*
 * Runs a `MouseModel` behind a scheduler thread. A request arrives after `host_to_device_ms`, the
 * model answers under `mutex_`, and each reply reaches the uplink after `device_to_host_ms`.
 * `epoch_` rises on each link loss, and queued arrivals and deliveries stamped with an older epoch
 * are dropped. `power_cycle` loses the link, resets the model's settings, then brings the link
 * back announcing the power-up.
 */
#include "sim/SimMouse.h"

#include "MouseModel.h"
#include "Reports.h"
#include "Scheduler.h"
#include "sim/KeyboardUplink.h"

namespace sim {

SimMouse::SimMouse(const MouseSetup& setup, const Timing& timing)
    : timing_(timing), model_(std::make_unique<MouseModel>(setup)), scheduler_(std::make_unique<Scheduler>()) {}

SimMouse::~SimMouse() { scheduler_->stop(); }

void SimMouse::set_uplink(std::weak_ptr<KeyboardUplink> uplink) {
  std::lock_guard<std::mutex> lock(mutex_);
  uplink_ = std::move(uplink);
}

std::uint64_t SimMouse::current_epoch() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return epoch_;
}

// Returns false at once while the link is down. Otherwise the request is stamped with the current
// epoch and queued.
bool SimMouse::receive(const Bytes& report) {
  std::uint64_t epoch = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!link_up_) return false;
    epoch = epoch_;
  }
  scheduler_->after(std::chrono::milliseconds(timing_.host_to_device_ms), weak_from_this(),
                    [this, report, epoch] { arrive(report, epoch); });
  return true;
}

// Unlike `receive`, it does not test the link; `arrive` drops the request if the link is down
// then.
void SimMouse::inject_foreign_request(const Bytes& request) {
  const std::uint64_t epoch = current_epoch();
  scheduler_->after(std::chrono::milliseconds(timing_.host_to_device_ms), weak_from_this(),
                    [this, request, epoch] { arrive(request, epoch); });
}

void SimMouse::notify(int feature_id, int function, const Bytes& payload) {
  Bytes report;
  std::uint64_t epoch = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const int index = model_->index_of(feature_id);
    // A feature the mouse does not list sends nothing.
    if (index < 0) return;
    report = notification(static_cast<Byte>(index), function, payload);
    epoch = epoch_;
  }
  send({std::move(report)}, epoch);
}

void SimMouse::arrive(const Bytes& request, std::uint64_t epoch) {
  std::vector<Bytes> out;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Requests from before a link loss, or arriving while it is down, are dropped. The model runs
    // under the mutex, one request at a time.
    if (epoch != epoch_ || !link_up_) return;
    out = model_->handle(request).reports;
  }
  send(std::move(out), epoch);
}

// Every report is scheduled separately with the same delay and the sender's epoch.
void SimMouse::send(std::vector<Bytes> reports, std::uint64_t epoch) {
  for (Bytes& report : reports) {
    scheduler_->after(std::chrono::milliseconds(timing_.device_to_host_ms), weak_from_this(),
                      [this, report = std::move(report), epoch] { deliver(report, epoch); });
  }
}

void SimMouse::deliver(const Bytes& report, std::uint64_t epoch) {
  std::shared_ptr<KeyboardUplink> uplink;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (epoch != epoch_ || !link_up_) return;
    // The uplink is taken under the lock but called outside it.
    uplink = uplink_.lock();
  }
  if (uplink) uplink->deliver(report);
}

void SimMouse::link_lost() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!link_up_) return;
    link_up_ = false;
    // Raising the epoch voids everything still queued from before the loss.
    ++epoch_;
  }
  announce(false);
}

void SimMouse::link_back() { come_back(false); }

void SimMouse::come_back(bool powered_up) {
  Bytes status;
  std::uint64_t epoch = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (link_up_) return;
    link_up_ = true;
    epoch = epoch_;
    // The status is built while the lock is held. The link-up announcement goes out before it is
    // sent.
    status = model_->wireless_status(true, powered_up);
  }
  announce(true);
  send({std::move(status)}, epoch);
}

void SimMouse::power_cycle() {
  link_lost();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Between loss and return, so the status sent on return already shows the cleared cookie.
    model_->power_loss();
  }
  come_back(true);
}

void SimMouse::announce(bool up) {
  std::shared_ptr<KeyboardUplink> uplink;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    uplink = uplink_.lock();
  }
  if (uplink) uplink->link_changed(up);
}

bool SimMouse::reachable() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return link_up_;
}

bool SimMouse::on_mouse_thread() const { return scheduler_->on_own_thread(); }

int SimMouse::feature_index(int feature_id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return model_->index_of(feature_id);
}

MouseState SimMouse::state() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return model_->state();
}

}  // namespace sim
