/*
 * Replays a parsed recording in two halves that meet under one mutex. The constructor sorts the
 * events into per-device queues of opens, writes and checks, and into lists of listings and random
 * numbers; the host's calls then consume those queues. Run walks every event on its own thread,
 * delivering device-side events on schedule and blocking at each write or listing until the host
 * has made it. done_, failure_ and stopping_, signalled through changed_, are what the two sides
 * share. Start fills devices_ and must run, on a player owned by a shared_ptr, before List or Run
 * look devices up.
 */
#include "app/recording/ReplayPlayer.h"

#include <chrono>
#include <cstdlib>

#include "app/recording/ReplayBus.h"
#include "app/recording/ReplayDevice.h"
#include "dovod/LastError.h"
#include "dovod/PrintableText.h"

namespace vorn::recording {
namespace {

using Clock = std::chrono::steady_clock;

// A report as a message shows it: hexadecimal, its first 32 bytes.
std::string Shown(const dovod::Bytes& report) {
  // Each byte becomes two lowercase digits, high half first, so a byte 0x3A shows as "3a".
  static const char kDigits[] = "0123456789abcdef";
  if (report.empty()) return "(empty)";
  std::string text;
  for (std::size_t i = 0; i < report.size() && i < 32; ++i) {
    text += kDigits[report[i] >> 4];
    text += kDigits[report[i] & 0x0F];
  }
  if (report.size() > 32) text += "...";
  return text;
}

ReplayPlayer::Outcome OutcomeOf(const RecordedEvent& event) {
  // A successful event yields the code cast from 0 and no system error, whatever its code fields
  // hold.
  return {event.ok, static_cast<dovod::ErrorCode>(event.ok ? 0 : event.code), event.ok ? 0 : event.system_error};
}

// Events the player's thread delivers itself; opens, checks and random numbers are answered only
// when the host asks, and writes and listings are paced apart in Run.
bool DeviceSide(EventKind kind) {
  switch (kind) {
    case EventKind::kRead:
    case EventKind::kPlug:
    case EventKind::kUnplug:
    case EventKind::kConnect:
    case EventKind::kDisconnect:
    case EventKind::kPower:
      return true;
    default:
      return false;
  }
}

}  // namespace

ReplayPlayer::ReplayPlayer(Recording recording, double scale)
    : events_(std::move(recording.events)), attributes_(std::move(recording.devices)), scale_(scale) {
  // Both are indexed by event position, so every write or listing index gathered below is valid in
  // them.
  written_.resize(events_.size());
  done_.resize(events_.size(), false);
  // Holds the latest write index per device. Example: writes at 4 and 7 on device 2, then an
  // outcome at 9, give written_[7] that outcome.
  std::map<unsigned, std::size_t> pending_write;
  for (std::size_t i = 0; i < events_.size(); ++i) {
    const RecordedEvent& e = events_[i];
    switch (e.kind) {
      case EventKind::kBus:
        // A later kBus event overrides the combiner flag and software id of an earlier one.
        combiner_ = e.ok;
        swid_ = e.value;
        break;
      case EventKind::kList: lists_.push_back(i); break;
      case EventKind::kOpen: queues_[e.device].opens.push_back(OutcomeOf(e)); break;
      case EventKind::kVerify: queues_[e.device].verifies.push_back(e.ok); break;
      case EventKind::kRandom: randoms_.push_back(e.value); break;
      case EventKind::kWrite:
        queues_[e.device].writes.push_back(i);
        pending_write[e.device] = i;
        break;
      // The parser pairs every outcome with the write before it on the same device.
      case EventKind::kWritten: written_[pending_write[e.device]] = OutcomeOf(e); break;
      default: break;
    }
  }
}

ReplayPlayer::~ReplayPlayer() { Stop(); }

void ReplayPlayer::Start(const std::shared_ptr<ReplayBus>& bus) {
  bus_ = bus;
  // Every device with recorded attributes gets its one object here, so later lookups by id find
  // the same object each time.
  for (const auto& [id, attributes] : attributes_) {
    devices_[id] = std::make_shared<ReplayDevice>(weak_from_this(), bus, id, attributes);
  }
  // The thread holds the player by shared_ptr, keeping it alive until Run returns even after the
  // bus lets it go.
  thread_ = std::thread([self = shared_from_this()] { self->Run(); });
}

void ReplayPlayer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Setting the flag under the lock before notifying ensures a waiter in Run cannot miss it
    // between its check and its wait.
    stopping_ = true;
  }
  changed_.notify_all();
  if (!thread_.joinable()) return;
  // The player's own thread may drop the last hold on the bus; it then only lets itself go.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void ReplayPlayer::Run() {
  // anchor pairs a clock instant with the recorded time anchor_us. Each due time is anchor plus
  // the scaled recorded gap: anchor_us 1000, an event at 3000 and scale 0.5 give a pause of 1000
  // microseconds.
  Clock::time_point anchor = Clock::now();
  std::uint64_t anchor_us = events_.empty() ? 0 : events_.front().time_us;
  for (std::size_t i = 0; i < events_.size(); ++i) {
    const RecordedEvent& e = events_[i];
    if (e.kind == EventKind::kWrite || e.kind == EventKind::kList) {
      std::unique_lock<std::mutex> lock(mutex_);
      // done_[i] is set by Write or List once the host makes this write or listing.
      changed_.wait(lock, [&] { return stopping_ || !failure_.empty() || done_[i]; });
      if (stopping_ || !failure_.empty()) return;
      // Taking the later of the old anchor and now lets a host that arrives late shift the rest of
      // the schedule, instead of the next events all firing at once.
      anchor = std::max(anchor, Clock::now());
      anchor_us = e.time_us;
      continue;
    }
    // Host-answered and bookkeeping events neither wait nor move the anchor.
    if (!DeviceSide(e.kind)) continue;
    const auto pause = std::chrono::duration<double, std::micro>(static_cast<double>(e.time_us - anchor_us) * scale_);
    const Clock::time_point due = anchor + std::chrono::duration_cast<Clock::duration>(pause);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // wait_until returns true only when the predicate holds, a stop or a divergence; a timeout
      // means the event is due.
      if (changed_.wait_until(lock, due, [&] { return stopping_ || !failure_.empty(); })) return;
    }
    // Anchoring at due rather than at now keeps wake-up delays from adding up over many events.
    anchor = due;
    anchor_us = e.time_us;
    // The bus is held only while this one event is performed, so once its last owner drops it the
    // loop ends at the next device-side event.
    auto bus = bus_.lock();
    if (!bus) return;
    Perform(e, bus);
  }
}

void ReplayPlayer::Perform(const RecordedEvent& e, const std::shared_ptr<ReplayBus>& bus) {
  using PlugUnplug = dovod::IHardwareBus::PlugUnplug;
  if (e.kind == EventKind::kPower) {
    const bool standby = e.ok;
    bus->produce([standby](PlugUnplug* s) { s->onPowerChange(standby); }, "ReplayBus::PlugUnplug::onPowerChange");
    return;
  }
  // Power events carry no device and return above, before this lookup.
  const std::shared_ptr<ReplayDevice>& device = devices_.at(e.device);
  switch (e.kind) {
    case EventKind::kRead:
      device->Deliver(e);
      break;
    case EventKind::kConnect:
    case EventKind::kDisconnect:
      device->Link(e.kind == EventKind::kConnect);
      break;
    case EventKind::kPlug: {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // present_ answers List once the recorded listings run out, so arrivals and removals keep
        // it current, under the lock because List reads it on the host's threads.
        present_.push_back(e.device);
      }
      std::shared_ptr<dovod::IHardwareDevice> plugged = device;
      bus->produce([plugged](PlugUnplug* s) { s->onPlug(plugged); }, "ReplayBus::PlugUnplug::onPlug");
      break;
    }
    case EventKind::kUnplug: {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        std::erase(present_, e.device);
      }
      device->MarkRemoved();
      // The original is marked so that its connected() turns false, while the removal itself is
      // announced with a separate object.
      std::shared_ptr<dovod::IHardwareDevice> gone = device->RemovedCopy();
      bus->produce([gone](PlugUnplug* s) { s->onUnplug(gone); }, "ReplayBus::PlugUnplug::onUnplug");
      break;
    }
    default:
      break;
  }
}

std::vector<std::shared_ptr<dovod::IHardwareDevice>> ReplayPlayer::List() {
  std::vector<unsigned> ids;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
      dovod::set_last_error(dovod::ErrorCode::NotAvailable, 0, "the replay has ended");
      return {};
    }
    if (next_list_ < lists_.size()) {
      // Each call consumes one recorded listing in order, and marking it done releases Run if it
      // waits there.
      const std::size_t at = lists_[next_list_++];
      done_[at] = true;
      const RecordedEvent& e = events_[at];
      if (!e.ok) {
        // Run is woken for a recorded failure too, since that listing has been made.
        changed_.notify_all();
        dovod::set_last_error(static_cast<dovod::ErrorCode>(e.code), e.system_error, "the listing failed in the recording");
        return {};
      }
      // A successful recorded listing replaces present_, and later arrivals and removals apply on
      // top of it.
      present_ = e.listed;
    }
    ids = present_;
  }
  changed_.notify_all();
  dovod::clear_last_error();
  std::vector<std::shared_ptr<dovod::IHardwareDevice>> listed;
  // Looked up outside the lock: devices_ is written only in Start.
  for (unsigned id : ids) listed.push_back(devices_.at(id));
  return listed;
}

ReplayPlayer::Outcome ReplayPlayer::Open(unsigned id, bool removed) {
  std::lock_guard<std::mutex> lock(mutex_);
  DeviceQueue& queue = queues_[id];
  // Recorded opens are answered in order, whatever the removed flag says.
  if (queue.next_open < queue.opens.size()) return queue.opens[queue.next_open++];
  // Past the recorded opens, a device opens as long as it is there.
  if (removed) return {false, dovod::ErrorCode::DeviceRemoved, 0};
  return {};
}

ReplayPlayer::Outcome ReplayPlayer::Write(unsigned id, const dovod::Bytes& report) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (stopping_) return {false, dovod::ErrorCode::NotAvailable, 0};
  // After a divergence every write fails the same way, without consuming the queue.
  if (!failure_.empty()) return {false, dovod::ErrorCode::Mismatch, 0};
  DeviceQueue& queue = queues_[id];
  if (queue.next_write >= queue.writes.size()) {
    return Diverge("a write to " + Label(id) + " after its last recorded write: " + Shown(report));
  }
  const std::size_t at = queue.writes[queue.next_write];
  const RecordedEvent& recorded = events_[at];
  // Only the bytes are compared. A mismatch leaves next_write where it was, and the divergence
  // wakes Run, which then returns.
  if (recorded.report != report) {
    return Diverge("the write to " + Label(id) + " does not match line " + std::to_string(recorded.line) +
                   ": recorded " + Shown(recorded.report) + ", written " + Shown(report));
  }
  ++queue.next_write;
  done_[at] = true;
  // Unlocking before the notify lets the woken Run take the mutex at once; written_ is read
  // afterwards, as only the constructor writes it.
  lock.unlock();
  changed_.notify_all();
  return written_[at];
}

bool ReplayPlayer::Verify(unsigned id, bool otherwise) {
  std::lock_guard<std::mutex> lock(mutex_);
  DeviceQueue& queue = queues_[id];
  // Past the recorded checks, the answer is the caller's own connection state.
  if (queue.next_verify < queue.verifies.size()) return queue.verifies[queue.next_verify++];
  return otherwise;
}

int ReplayPlayer::Random() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded numbers are handed out in the order they were drawn.
    if (next_random_ < randoms_.size()) return randoms_[next_random_++];
  }
  return std::rand();
}

ReplayPlayer::Outcome ReplayPlayer::Diverge(std::string message) {
  // Called with the lock held.
  failure_ = std::move(message);
  changed_.notify_all();
  return {false, dovod::ErrorCode::Mismatch, 0};
}

std::string ReplayPlayer::Label(unsigned id) const {
  auto found = attributes_.find(id);
  // An id with no recorded attributes shows as "device 3" alone; a known one adds its path, passed
  // through printable_text.
  return "device " + std::to_string(id) +
         (found == attributes_.end() ? "" : " (" + dovod::printable_text(found->second.path) + ")");
}

std::string ReplayPlayer::Failure() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_;
}

}  // namespace vorn::recording
