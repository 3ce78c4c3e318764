#pragma once
// A hardware device played back from a recording: its getters answer the recorded attributes, its
// opens, writes and checks the recorded outcomes (ReplayPlayer), and its reports come from the
// player's thread while it is open.

#include <atomic>
#include <memory>

#include "app/recording/RecordingFormat.h"
#include "dovod/IHardwareDevice.h"
#include "dovod/Producer.h"

namespace vorn::recording {

class ReplayPlayer;

class ReplayDevice : public dovod::IHardwareDevice,
                     public dovod::Producer<dovod::IHardwareDevice::Write>,
                     public dovod::Producer<dovod::IHardwareDevice::Read>,
                     public dovod::Producer<dovod::IHardwareDevice::Connect>,
                     public std::enable_shared_from_this<ReplayDevice> {
 public:
  ReplayDevice(std::weak_ptr<ReplayPlayer> player, std::weak_ptr<dovod::IHardwareBus> bus, unsigned id,
               DeviceAttributes attributes);

  unsigned id() const { return id_; }

  bool connected() override { return !removed_ && link_up_; }
  bool open() override;
  void close() override { open_ = false; }
  bool write(dovod::Bytes report, bool blocking) override;
  std::shared_ptr<dovod::IHardwareBus> bus() override { return bus_.lock(); }
  std::string path() override { return attributes_.path; }
  unsigned pid() override { return attributes_.pid; }
  std::string product_name() override { return attributes_.name; }
  int slot_value() override { return attributes_.slot_value; }
  int bus_type() override { return attributes_.bus_type; }
  int device_index() override { return attributes_.device_index; }
  int command_timeout_ms() override { return attributes_.command_timeout_ms; }
  int transport_detail() override { return attributes_.transport_detail; }
  int receiver_detail() override { return attributes_.receiver_detail; }
  bool verify_connection_following_timeout() override;
  std::string combine_key() override { return attributes_.combine_key; }
  int piece_bits() override { return attributes_.piece_bits; }
  int expected_pieces() override { return attributes_.expected_pieces; }
  int report_length() override { return attributes_.report_length; }

  // The player's side.
  void Deliver(const RecordedEvent& read);
  void Link(bool up);
  void MarkRemoved() { removed_ = true; }
  // A fresh object of the same path, as a removal names the departed device.
  std::shared_ptr<ReplayDevice> RemovedCopy();

 private:
  const std::weak_ptr<ReplayPlayer> player_;
  const std::weak_ptr<dovod::IHardwareBus> bus_;
  const unsigned id_;
  const DeviceAttributes attributes_;
  std::atomic<bool> open_{false};
  std::atomic<bool> removed_{false};
  std::atomic<bool> link_up_{true};
};

}  // namespace vorn::recording
