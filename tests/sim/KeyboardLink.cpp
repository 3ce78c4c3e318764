/*
 * Connects a test to the simulated hardware bus: it builds requests, matches replies to them, and
 * queues every report and every connect or disconnect event from the bus's devices. A single mutex
 * and condition variable guard both queues, and callers wait on them with a time limit. call
 * writes a request and removes the first queued report that answers it. Reports that answer
 * nothing stay queued for a later take or drain.
 */
#include "KeyboardLink.h"

#include <algorithm>
#include <utility>

#include "dovod/Delivery.h"

namespace simtest {

// More than three parameter bytes need the long report id. Byte 3 puts the function in the high
// nibble and software id 1 in the low one, so function 2 gives 0x21.
Bytes request(int index, int function, const Bytes& parameters) {
  Bytes r(4 + parameters.size());
  r[0] = parameters.size() > 3 ? sim::kLongReportId : sim::kShortReportId;
  r[1] = sim::kDirectDeviceIndex;
  r[2] = static_cast<Byte>(index);
  r[3] = static_cast<Byte>(function << 4 | 1);
  std::copy(parameters.begin(), parameters.end(), r.begin() + 4);
  return r;
}

// A report of four bytes or fewer has no payload and yields an empty one.
Bytes payload(const Bytes& report) { return report.size() > 4 ? Bytes(report.begin() + 4, report.end()) : Bytes{}; }

// At least six bytes are required so that byte 5, the error code the tests read, exists.
bool is_error_reply(const Bytes& report) { return report.size() > 5 && report[2] == sim::kErrorReplyMarker; }

// An error reply sits one byte further right, echoing the request's index and function in bytes 3
// and 4. A normal reply echoes them in bytes 2 and 3. Byte 1, the device index, must match in
// both.
bool answers(const Bytes& report, const Bytes& req) {
  if (report.size() < 6 || req.size() < 4) return false;
  if (is_error_reply(report)) return report[1] == req[1] && report[3] == req[2] && report[4] == req[3];
  return report[1] == req[1] && report[2] == req[2] && report[3] == req[3];
}

KeyboardLink::KeyboardLink(const sim::Scenario& scenario) : bus_(sim::SimHardwareBus::create(scenario)) { listen(); }

// Stops the deliveries before the handlers they call go away.
KeyboardLink::~KeyboardLink() { stop_listening(); }

void KeyboardLink::stop_listening() {
  for (const auto& device : devices_) {
    Subscriber<dovod::IHardwareDevice::Read>::unsubscribe(device);
    Subscriber<dovod::IHardwareDevice::Connect>::unsubscribe(device);
  }
}

// When the bus has no collections, the current devices and subscriptions stay as they are.
// Otherwise the old subscriptions are dropped before the list is replaced, so no device is
// subscribed twice.
void KeyboardLink::listen() {
  auto now = bus_->collections();
  if (now.empty()) return;
  stop_listening();
  devices_ = std::move(now);
  for (const auto& device : devices_) {
    device->open();
    Subscriber<dovod::IHardwareDevice::Read>::subscribe(device, dovod::Direct);
    Subscriber<dovod::IHardwareDevice::Connect>::subscribe(device, dovod::Direct);
  }
}

// Writes only to the first collection, so listen must have found at least one device.
bool KeyboardLink::write(const Bytes& report) { return devices_.front()->write(report, true); }

// A failed write and a timeout both come back as empty bytes.
Bytes KeyboardLink::call(const Bytes& req, std::chrono::milliseconds limit) {
  if (!write(req)) return {};
  return take([&](const Bytes& r) { return answers(r, req); }, limit).value_or(Bytes{});
}

// The predicate is rechecked on every notify. The first matching report in arrival order is
// removed and returned, and nullopt means none arrived within the limit.
std::optional<Bytes> KeyboardLink::take(const std::function<bool(const Bytes&)>& pick,
                                        std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::optional<Bytes> found;
  changed_.wait_for(lock, limit, [&] {
    for (auto it = reports_.begin(); it != reports_.end(); ++it) {
      if (pick(*it)) {
        found = *it;
        reports_.erase(it);
        return true;
      }
    }
    return false;
  });
  return found;
}

std::deque<Bytes> KeyboardLink::drain() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(reports_, {});
}

// Connects and disconnects both count, and they count from construction on because this queue is
// never emptied.
bool KeyboardLink::wait_connect_events(std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return connects_.size() >= count; });
}

std::deque<bool> KeyboardLink::connect_events() {
  std::lock_guard<std::mutex> lock(mutex_);
  return connects_;
}

// Root function 0 takes the id high byte first, so 0x1B04 is sent as {0x1B, 0x04}. A missing reply
// or an error reply gives -1.
int KeyboardLink::index_of(int feature_id) {
  const Bytes reply = call(request(0, 0, {static_cast<Byte>(feature_id >> 8), static_cast<Byte>(feature_id)}));
  return reply.size() > 4 && !is_error_reply(reply) ? reply[4] : -1;
}

// Wakes every take that is waiting, and each one rescans the whole queue.
void KeyboardLink::onRead(Bytes report, bool relayed, unsigned error, unsigned length) {
  std::lock_guard<std::mutex> lock(mutex_);
  reports_.push_back(std::move(report));
  changed_.notify_all();
}

void KeyboardLink::onConnect(std::shared_ptr<dovod::IHardwareDevice> device) {
  std::lock_guard<std::mutex> lock(mutex_);
  connects_.push_back(true);
  changed_.notify_all();
}

// Recorded as false in the same queue as connects, so the order of events is kept.
void KeyboardLink::onDisconnect(std::shared_ptr<dovod::IHardwareDevice> device) {
  std::lock_guard<std::mutex> lock(mutex_);
  connects_.push_back(false);
  changed_.notify_all();
}

}  // namespace simtest
