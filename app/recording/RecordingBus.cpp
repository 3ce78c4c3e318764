/*
 * Wraps a hardware bus so that its device lists, arrivals, removals and power changes are written
 * to a SessionRecorder before they reach the host. The bus line is recorded in Create before the
 * object exists, so it is always the first event. Each device passes through Wrap, which gives the
 * same RecordingDevice for the same live device object and records a device line for each new one.
 * The Listener hears the wrapped bus once the host subscribes here; Plugged, Unplugged and
 * PowerChanged record each event and then hand it on to this bus's own subscribers.
 */
#include "app/recording/RecordingBus.h"

#include "app/recording/RecordingDevice.h"
#include "app/recording/SessionRecorder.h"
#include "dovod/LastError.h"

namespace vorn::recording {

using dovod::IHardwareBus;
using dovod::IHardwareDevice;

// Forwards the wrapped bus's events to the owning RecordingBus, on whichever thread the wrapped
// bus produces them.
class RecordingBus::Listener : public dovod::Subscriber<IHardwareBus::PlugUnplug> {
 public:
  explicit Listener(RecordingBus& owner) : owner_(owner) {}

  // The lock keeps two host subscriptions arriving on different threads from subscribing to the
  // wrapped bus at the same time.
  bool Listen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return subscribe(owner_.inner_, dovod::Direct, "RecordingBus");
  }

  void onPlug(std::shared_ptr<IHardwareDevice> device) override { owner_.Plugged(device); }
  void onUnplug(std::shared_ptr<IHardwareDevice> device) override { owner_.Unplugged(device); }
  void onPowerChange(bool standby) override { owner_.PowerChanged(standby); }

 private:
  RecordingBus& owner_;
  std::mutex mutex_;
};

// The recording's parser rejects any first event other than a bus line, so this line is recorded
// before the bus can list or wrap any device.
std::shared_ptr<RecordingBus> RecordingBus::Create(std::shared_ptr<IHardwareBus> inner,
                                                   std::shared_ptr<SessionRecorder> recorder, int swid) {
  RecordedEvent event;
  event.kind = EventKind::kBus;
  event.ok = inner->wants_combiner();
  event.value = swid;
  recorder->Record(std::move(event));
  return std::shared_ptr<RecordingBus>(new RecordingBus(std::move(inner), std::move(recorder)));
}

RecordingBus::RecordingBus(std::shared_ptr<IHardwareBus> inner, std::shared_ptr<SessionRecorder> recorder)
    : inner_(std::move(inner)), recorder_(std::move(recorder)), listener_(std::make_unique<Listener>(*this)) {}

// The explicit reset runs in the destructor body, before the maps and mutex are destroyed, so a
// late event cannot reach them half torn down.
RecordingBus::~RecordingBus() { listener_.reset(); }

bool RecordingBus::on_subscribe(dovod::Subscriber<IHardwareBus::PlugUnplug>*) { return listener_->Listen(); }

std::shared_ptr<RecordingDevice> RecordingBus::Wrap(const std::shared_ptr<IHardwareDevice>& device) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Entries whose device has died are dropped first, so a new device object that reuses a freed
  // address is not matched to the old entry.
  for (auto it = wrapped_.begin(); it != wrapped_.end();) {
    it = it->second.inner.expired() ? wrapped_.erase(it) : std::next(it);
  }
  // An entry whose wrapper was already released by everyone falls through and gets a fresh id and
  // device line.
  if (auto found = wrapped_.find(device.get()); found != wrapped_.end()) {
    if (auto wrapper = found->second.wrapper.lock()) return wrapper;
  }
  const unsigned id = recorder_->NewDevice();
  // Id 0 means the recorder will take no more devices; callers skip the device rather than hand it
  // on unrecorded.
  if (id == 0) return nullptr;
  RecordedEvent line;
  line.kind = EventKind::kDevice;
  line.device = id;
  line.attributes = RecordingDevice::AttributesOf(*device);
  // Kept so that a later removal, which is looked up by path, names the newest id seen at that
  // path.
  latest_at_path_[line.attributes.path] = id;
  auto wrapper = std::make_shared<RecordingDevice>(device, weak_from_this(), recorder_, id, line.attributes);
  recorder_->Record(std::move(line));
  // The key is the raw pointer of the wrapped device; the weak pointers keep the map from holding
  // either object alive.
  wrapped_[device.get()] = Wrapped{device, wrapper};
  return wrapper;
}

std::vector<std::shared_ptr<IHardwareDevice>> RecordingBus::devices() {
  std::vector<std::shared_ptr<IHardwareDevice>> found = inner_->devices();
  // Read at once, because Wrap and Record may change the thread's last error before it is restored
  // below.
  const dovod::LastError error = dovod::last_error();
  RecordedEvent event;
  event.kind = EventKind::kList;
  std::vector<std::shared_ptr<IHardwareDevice>> listed;
  for (const auto& device : found) {
    if (!device) continue;
    if (auto wrapper = Wrap(device)) {
      event.listed.push_back(wrapper->id());
      listed.push_back(std::move(wrapper));
    }
  }
  // Failed only when the list is empty and an error was set: a non-empty list with an error code,
  // or an empty list without one, is recorded as ok.
  event.ok = !(found.empty() && error.code != dovod::ErrorCode::None);
  if (!event.ok) {
    event.code = dovod::to_int(error.code);
    event.system_error = error.system_error;
  }
  recorder_->Record(std::move(event));
  // Restores the wrapped bus's error, so the host sees it exactly as it would without the
  // recording.
  dovod::set_last_error(error.code, error.system_error, error.message);
  return listed;
}

void RecordingBus::Plugged(const std::shared_ptr<IHardwareDevice>& device) {
  if (!device) return;
  // Wrap returns a RecordingDevice, which is why its id can be read through the downcast below.
  std::shared_ptr<IHardwareDevice> wrapper = Wrap(device);
  if (!wrapper) return;
  RecordedEvent event;
  event.kind = EventKind::kPlug;
  event.device = static_cast<RecordingDevice&>(*wrapper).id();
  recorder_->Record(std::move(event));
  // Subscribers get the wrapper, not the wrapped device, so everything they do with it is recorded
  // too.
  Producer<PlugUnplug>::produce([wrapper](PlugUnplug* s) { s->onPlug(wrapper); }, "RecordingBus::PlugUnplug::onPlug");
}

void RecordingBus::Unplugged(const std::shared_ptr<IHardwareDevice>& device) {
  if (!device) return;
  // Attributes are read before the lock, so the wrapped device's getters never run while mutex_ is
  // held.
  const DeviceAttributes attributes = RecordingDevice::AttributesOf(*device);
  unsigned id = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto found = latest_at_path_.find(attributes.path); found != latest_at_path_.end()) id = found->second;
  }
  if (id == 0) {
    // A removal of a device never seen: its line comes first, so that the removal names it.
    id = recorder_->NewDevice();
    if (id == 0) return;
    RecordedEvent line;
    line.kind = EventKind::kDevice;
    line.device = id;
    line.attributes = attributes;
    recorder_->Record(std::move(line));
  }
  RecordedEvent event;
  event.kind = EventKind::kUnplug;
  event.device = id;
  recorder_->Record(std::move(event));
  // A fresh wrapper with the found id is made for the subscribers; it is not entered into
  // wrapped_.
  std::shared_ptr<IHardwareDevice> wrapper =
      std::make_shared<RecordingDevice>(device, weak_from_this(), recorder_, id, attributes);
  Producer<PlugUnplug>::produce([wrapper](PlugUnplug* s) { s->onUnplug(wrapper); },
                                "RecordingBus::PlugUnplug::onUnplug");
}

void RecordingBus::PowerChanged(bool standby) {
  RecordedEvent event;
  event.kind = EventKind::kPower;
  // The ok field carries the power state: true for standby, written as "standby", and false for
  // resume.
  event.ok = standby;
  recorder_->Record(std::move(event));
  Producer<PlugUnplug>::produce([standby](PlugUnplug* s) { s->onPowerChange(standby); },
                                "RecordingBus::PlugUnplug::onPowerChange");
}

}  // namespace vorn::recording
