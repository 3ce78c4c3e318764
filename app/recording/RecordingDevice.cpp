/*
 * Wraps one hardware device so that each call of the host and each event of the device is recorded
 * under the id the bus gave it. Host calls pass to the wrapped device and their outcomes are
 * recorded, and the thread's last error is saved and restored around the recording. Device events
 * arrive through the Listener, which subscribes to the wrapped device for a kind of event only
 * when the host subscribes here for that kind, records the event and hands it on to this device's
 * subscribers. The first successful open records a new device line when the device's attributes
 * have changed since its first line.
 */
#include "app/recording/RecordingDevice.h"

#include "app/recording/SessionRecorder.h"
#include "dovod/LastError.h"

namespace vorn::recording {

using dovod::IHardwareDevice;
using dovod::Subscriber;

// Hears the wrapped device, records and hands each event on to the wrapper's own subscribers.
class RecordingDevice::Listener : public Subscriber<IHardwareDevice::Read>,
                                  public Subscriber<IHardwareDevice::Write>,
                                  public Subscriber<IHardwareDevice::Connect> {
 public:
  explicit Listener(RecordingDevice& owner) : owner_(owner) {}

  // Subscribers may come on several threads; the subscriptions' own record is not guarded.
  template <class E>
  bool Listen() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Direct delivery means the wrapped device calls this listener on its own thread, so recording
    // happens there before the event is handed on.
    return Subscriber<E>::subscribe(owner_.inner_, dovod::Direct, "RecordingDevice");
  }

  void onRead(dovod::Bytes report, bool relayed, unsigned error, unsigned length) override {
    RecordedEvent event;
    event.kind = EventKind::kRead;
    event.device = owner_.id_;
    event.report = report;
    event.relayed = relayed;
    event.system_error = error;
    event.length = length;
    // The read is recorded before it is handed on, so the recording keeps the order in which
    // reports arrived.
    owner_.recorder_->Record(std::move(event));
    owner_.Producer<IHardwareDevice::Read>::produce(
        [report, relayed, error, length](IHardwareDevice::Read* s) { s->onRead(report, relayed, error, length); },
        "RecordingDevice::Read::onRead");
  }

  void onWrite(dovod::Bytes report, dovod::ErrorCode error, unsigned system_error) override {
    // Nothing is recorded here: the write request and its outcome are recorded by write() itself.
    owner_.Producer<IHardwareDevice::Write>::produce(
        [report, error, system_error](IHardwareDevice::Write* s) { s->onWrite(report, error, system_error); },
        "RecordingDevice::Write::onWrite");
  }

  void onConnect(std::shared_ptr<IHardwareDevice>) override { Link(true); }
  void onDisconnect(std::shared_ptr<IHardwareDevice>) override { Link(false); }

 private:
  void Link(bool up) {
    // Recorded even when the wrapper is being torn down; only the handing on below needs a live
    // owner.
    owner_.Record(up ? EventKind::kConnect : EventKind::kDisconnect);
    std::shared_ptr<IHardwareDevice> self = owner_.weak_from_this().lock();
    // Without a live shared owner there is no wrapper to give subscribers, so the event goes no
    // further.
    if (!self) return;
    owner_.Producer<IHardwareDevice::Connect>::produce(
        [self, up](IHardwareDevice::Connect* s) { up ? s->onConnect(self) : s->onDisconnect(self); },
        "RecordingDevice::Connect");
  }

  RecordingDevice& owner_;
  std::mutex mutex_;
};

RecordingDevice::RecordingDevice(std::shared_ptr<IHardwareDevice> inner, std::weak_ptr<dovod::IHardwareBus> bus,
                                 std::shared_ptr<SessionRecorder> recorder, unsigned id, DeviceAttributes attributes)
    : inner_(std::move(inner)),
      bus_(std::move(bus)),
      recorder_(std::move(recorder)),
      id_(id),
      attributes_(std::move(attributes)),
      listener_(std::make_unique<Listener>(*this)) {}

RecordingDevice::~RecordingDevice() { listener_.reset(); }

DeviceAttributes RecordingDevice::AttributesOf(IHardwareDevice& device) {
  DeviceAttributes a;
  a.path = device.path();
  a.name = device.product_name();
  a.combine_key = device.combine_key();
  a.pid = device.pid();
  a.bus_type = device.bus_type();
  a.slot_value = device.slot_value();
  a.device_index = device.device_index();
  a.command_timeout_ms = device.command_timeout_ms();
  a.transport_detail = device.transport_detail();
  a.receiver_detail = device.receiver_detail();
  a.piece_bits = device.piece_bits();
  a.expected_pieces = device.expected_pieces();
  a.report_length = device.report_length();
  return a;
}

void RecordingDevice::Record(EventKind kind, bool ok) {
  // The error is only copied into the event when ok is false; a successful call records just the
  // kind and device.
  const dovod::LastError error = dovod::last_error();
  RecordedEvent event;
  event.kind = kind;
  event.device = id_;
  event.ok = ok;
  if (!ok) {
    event.code = dovod::to_int(error.code);
    event.system_error = error.system_error;
  }
  recorder_->Record(std::move(event));
}

bool RecordingDevice::open() {
  const bool ok = inner_->open();
  // Saved before Record, whose recorder call may change it, and restored before return.
  const dovod::LastError error = dovod::last_error();
  Record(EventKind::kOpen, ok);
  // The first open is where a HID device learns its identity and report sizes.
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Decided under the lock, so only one of several concurrent successful opens takes the
    // first-open path.
    first = ok && !opened_once_;
    if (first) opened_once_ = true;
  }
  if (first) {
    // Read outside the lock because it calls every getter of the wrapped device; the compare and
    // update below take the lock again.
    DeviceAttributes now = AttributesOf(*inner_);
    std::lock_guard<std::mutex> lock(mutex_);
    // A second device line with the same id replaces the parsed attributes of that id, so
    // unchanged attributes add no line at all.
    if (!(now == attributes_)) {
      attributes_ = now;
      RecordedEvent event;
      event.kind = EventKind::kDevice;
      event.device = id_;
      event.attributes = std::move(now);
      recorder_->Record(std::move(event));
    }
  }
  dovod::set_last_error(error.code, error.system_error, error.message);
  return ok;
}

void RecordingDevice::close() {
  inner_->close();
  Record(EventKind::kClose);
}

bool RecordingDevice::write(dovod::Bytes report, bool blocking) {
  // Writes pass one at a time, so each write line is followed by its written line before the next
  // write starts, the order the parser demands per device.
  std::lock_guard<std::mutex> one_at_a_time(write_mutex_);
  RecordedEvent request;
  request.kind = EventKind::kWrite;
  request.device = id_;
  request.report = report;
  recorder_->Record(std::move(request));
  // The request is recorded first, so a reply read during the write lands after it in the
  // recording.
  const bool ok = inner_->write(std::move(report), blocking);
  const dovod::LastError error = dovod::last_error();
  Record(EventKind::kWritten, ok);
  dovod::set_last_error(error.code, error.system_error, error.message);
  return ok;
}

bool RecordingDevice::verify_connection_following_timeout() {
  // Only the yes or no answer is recorded; the last error is neither recorded nor touched here.
  const bool there = inner_->verify_connection_following_timeout();
  RecordedEvent event;
  event.kind = EventKind::kVerify;
  event.device = id_;
  event.ok = there;
  recorder_->Record(std::move(event));
  return there;
}

// Each of the three overloads subscribes the Listener to the wrapped device for the same kind of
// event the host subscribed to.
bool RecordingDevice::on_subscribe(Subscriber<IHardwareDevice::Read>*) { return listener_->Listen<IHardwareDevice::Read>(); }

bool RecordingDevice::on_subscribe(Subscriber<IHardwareDevice::Write>*) {
  return listener_->Listen<IHardwareDevice::Write>();
}

bool RecordingDevice::on_subscribe(Subscriber<IHardwareDevice::Connect>*) {
  return listener_->Listen<IHardwareDevice::Connect>();
}

}  // namespace vorn::recording
