#pragma once
// A hardware device that records what passes through it: the host's opens, closes, writes and
// checks, and the device's reports and link changes, each handed on unchanged. It answers every
// getter from the device it wraps.
//
// Threads: as IHardwareDevice. A write's line is recorded before the report goes out and its
// outcome after, so a reply that the read thread delivers during the write is recorded after the
// request; writes of one device pass one at a time.

#include <memory>
#include <mutex>

#include "app/recording/RecordingFormat.h"
#include "dovod/IHardwareDevice.h"
#include "dovod/Producer.h"

namespace vorn::recording {

class SessionRecorder;

class RecordingDevice : public dovod::IHardwareDevice,
                        public dovod::Producer<dovod::IHardwareDevice::Write>,
                        public dovod::Producer<dovod::IHardwareDevice::Read>,
                        public dovod::Producer<dovod::IHardwareDevice::Connect>,
                        public std::enable_shared_from_this<RecordingDevice> {
 public:
  // `id` names the device in the recording, whose device line the caller wrote.
  RecordingDevice(std::shared_ptr<dovod::IHardwareDevice> inner, std::weak_ptr<dovod::IHardwareBus> bus,
                  std::shared_ptr<SessionRecorder> recorder, unsigned id, DeviceAttributes attributes);
  ~RecordingDevice() override;

  // What the wrapped device tells about itself now.
  static DeviceAttributes AttributesOf(dovod::IHardwareDevice& device);

  unsigned id() const { return id_; }
  const std::shared_ptr<dovod::IHardwareDevice>& inner() const { return inner_; }

  bool connected() override { return inner_->connected(); }
  bool open() override;
  void close() override;
  bool write(dovod::Bytes report, bool blocking) override;
  std::shared_ptr<dovod::IHardwareBus> bus() override { return bus_.lock(); }
  std::string path() override { return inner_->path(); }
  unsigned pid() override { return inner_->pid(); }
  std::string product_name() override { return inner_->product_name(); }
  int slot_value() override { return inner_->slot_value(); }
  int bus_type() override { return inner_->bus_type(); }
  int device_index() override { return inner_->device_index(); }
  void before_synchronous_command() override { inner_->before_synchronous_command(); }
  int command_timeout_ms() override { return inner_->command_timeout_ms(); }
  int transport_detail() override { return inner_->transport_detail(); }
  void set_transport_option(int value) override { inner_->set_transport_option(value); }
  int receiver_detail() override { return inner_->receiver_detail(); }
  bool verify_connection_following_timeout() override;
  std::string combine_key() override { return inner_->combine_key(); }
  int piece_bits() override { return inner_->piece_bits(); }
  int expected_pieces() override { return inner_->expected_pieces(); }
  int report_length() override { return inner_->report_length(); }

 protected:
  // The wrapped device is listened to once someone listens here, so that it starts its read
  // thread when the host asks for one, as it would without the recording.
  bool on_subscribe(dovod::Subscriber<dovod::IHardwareDevice::Read>* s) override;
  bool on_subscribe(dovod::Subscriber<dovod::IHardwareDevice::Write>* s) override;
  bool on_subscribe(dovod::Subscriber<dovod::IHardwareDevice::Connect>* s) override;

 private:
  class Listener;

  void Record(EventKind kind, bool ok = true);

  const std::shared_ptr<dovod::IHardwareDevice> inner_;
  const std::weak_ptr<dovod::IHardwareBus> bus_;
  const std::shared_ptr<SessionRecorder> recorder_;
  const unsigned id_;
  std::mutex mutex_;
  DeviceAttributes attributes_;  // as last recorded
  bool opened_once_ = false;
  std::mutex write_mutex_;
  // Last, so that it leaves first: no report of the wrapped device arrives once it is gone.
  std::unique_ptr<Listener> listener_;
};

}  // namespace vorn::recording
