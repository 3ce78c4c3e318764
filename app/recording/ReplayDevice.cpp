/*
 * Answers the host's calls on one device from a ReplayPlayer held only weakly. Once the player is
 * gone, open and write fail with NotAvailable and the connection check answers false. The player's
 * thread pushes recorded reports and link changes in through Deliver and Link. Every write
 * outcome, success or failure, is also produced to Write subscribers, so a mismatch reaches them
 * as an empty report with its error code.
 */
#include "app/recording/ReplayDevice.h"

#include "app/recording/ReplayPlayer.h"
#include "dovod/LastError.h"

namespace vorn::recording {

using dovod::ErrorCode;

ReplayDevice::ReplayDevice(std::weak_ptr<ReplayPlayer> player, std::weak_ptr<dovod::IHardwareBus> bus, unsigned id,
                           DeviceAttributes attributes)
    : player_(std::move(player)), bus_(std::move(bus)), id_(id), attributes_(std::move(attributes)) {}

bool ReplayDevice::open() {
  auto player = player_.lock();
  if (!player) {
    dovod::set_last_error(ErrorCode::NotAvailable, 0, "the replay has ended");
    return false;
  }
  // Passing removed_ lets the player refuse opens past the recorded ones once this device has been
  // unplugged.
  const ReplayPlayer::Outcome outcome = player->Open(id_, removed_);
  if (!outcome.ok) {
    dovod::set_last_error(outcome.code, outcome.system_error, "the open failed in the recording");
    return false;
  }
  open_ = true;
  return true;
}

bool ReplayDevice::write(dovod::Bytes report, bool) {
  auto player = player_.lock();
  // Starting as NotAvailable makes a vanished player look like an ended replay, which then takes
  // the same failure path as a recorded error.
  ReplayPlayer::Outcome outcome{false, ErrorCode::NotAvailable, 0};
  if (player) outcome = player->Write(id_, report);
  if (!outcome.ok) {
    const char* why = outcome.code == ErrorCode::Mismatch      ? "the write does not match the recording"
                      : outcome.code == ErrorCode::NotAvailable ? "the replay has ended"
                                                                : "the write failed in the recording";
    dovod::set_last_error(outcome.code, outcome.system_error, why);
    const ErrorCode code = outcome.code;
    const unsigned system_error = static_cast<unsigned>(outcome.system_error);
    Producer<Write>::produce([code, system_error](Write* s) { s->onWrite({}, code, system_error); },
                             "ReplayDevice::Write::onWrite");
    return false;
  }
  Producer<Write>::produce([report](Write* s) { s->onWrite(report, ErrorCode::None, 0); },
                           "ReplayDevice::Write::onWrite");
  return true;
}

bool ReplayDevice::verify_connection_following_timeout() {
  auto player = player_.lock();
  return player ? player->Verify(id_, connected()) : false;
}

void ReplayDevice::Deliver(const RecordedEvent& read) {
  // Reports that the recording delivers while the host has the device closed are dropped, not
  // queued; close() clears open_.
  if (!open_) return;
  const dovod::Bytes report = read.report;
  const bool relayed = read.relayed;
  const auto error = static_cast<unsigned>(read.system_error);
  const unsigned length = read.length;
  Producer<Read>::produce([report, relayed, error, length](Read* s) { s->onRead(report, relayed, error, length); },
                          "ReplayDevice::Read::onRead");
}

void ReplayDevice::Link(bool up) {
  link_up_ = up;
  // shared_from_this needs the device to be owned by a shared_ptr, as the player's devices_ map
  // does, and subscribers receive that owning pointer.
  auto self = shared_from_this();
  Producer<Connect>::produce([self, up](Connect* s) { up ? s->onConnect(self) : s->onDisconnect(self); },
                             "ReplayDevice::Connect");
}

// The copy shares the id and so consumes the same player queues; with removed_ set, connected() is
// false for it, and its opens past the recorded ones fail with DeviceRemoved.
std::shared_ptr<ReplayDevice> ReplayDevice::RemovedCopy() {
  auto copy = std::make_shared<ReplayDevice>(player_, bus_, id_, attributes_);
  copy->removed_ = true;
  return copy;
}

}  // namespace vorn::recording
