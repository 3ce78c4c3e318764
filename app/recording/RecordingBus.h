#pragma once
// A hardware bus that records what passes between the library and the bus it wraps: its device
// lists, arrivals, removals and power changes, and, through a RecordingDevice around each device,
// every report both ways. The Bluetooth and secondary buses of the wrapped bus pass through
// unrecorded.
//
// Threads: as IHardwareBus. Events of the wrapped bus are recorded on the thread that produces them
// and handed on from there.

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "dovod/IHardwareBus.h"
#include "dovod/Producer.h"

namespace vorn::recording {

class RecordingDevice;
class SessionRecorder;

class RecordingBus : public dovod::IHardwareBus,
                     public dovod::Producer<dovod::IHardwareBus::PlugUnplug>,
                     public std::enable_shared_from_this<RecordingBus> {
 public:
  // Records the bus line at once: whether the wrapped bus wants the combiner, and `swid`, the
  // software id that the host's requests carry (0 when not known), which a replay must use again.
  static std::shared_ptr<RecordingBus> Create(std::shared_ptr<dovod::IHardwareBus> inner,
                                              std::shared_ptr<SessionRecorder> recorder, int swid = 0);
  ~RecordingBus() override;

  std::vector<std::shared_ptr<dovod::IHardwareDevice>> devices() override;
  std::vector<std::shared_ptr<dovod::IBluetoothBus>> bluetooth_busses() override { return inner_->bluetooth_busses(); }
  void persistent_data_directory(std::string directory) override { inner_->persistent_data_directory(std::move(directory)); }
  bool wants_combiner() override { return inner_->wants_combiner(); }
  std::vector<std::shared_ptr<dovod::IHardwareSecondaryBus>> secondary_busses() override {
    return inner_->secondary_busses();
  }
  void refresh() override { inner_->refresh(); }

 protected:
  bool on_subscribe(dovod::Subscriber<dovod::IHardwareBus::PlugUnplug>* s) override;

 private:
  class Listener;

  RecordingBus(std::shared_ptr<dovod::IHardwareBus> inner, std::shared_ptr<SessionRecorder> recorder);
  // The wrapper of `device`: the same one each time the same device object comes by, a new one
  // (with its device line recorded) otherwise. Empty when the recording holds no more devices.
  std::shared_ptr<RecordingDevice> Wrap(const std::shared_ptr<dovod::IHardwareDevice>& device);
  void Plugged(const std::shared_ptr<dovod::IHardwareDevice>& device);
  void Unplugged(const std::shared_ptr<dovod::IHardwareDevice>& device);
  void PowerChanged(bool standby);

  struct Wrapped {
    std::weak_ptr<dovod::IHardwareDevice> inner;
    std::weak_ptr<RecordingDevice> wrapper;
  };

  const std::shared_ptr<dovod::IHardwareBus> inner_;
  const std::shared_ptr<SessionRecorder> recorder_;
  std::mutex mutex_;
  std::map<const dovod::IHardwareDevice*, Wrapped> wrapped_;
  // Removal announcements name the device by path: the id of the latest device seen at each path.
  std::map<std::string, unsigned> latest_at_path_;
  // Last, so that it leaves first: no event of the wrapped bus arrives once it is gone.
  std::unique_ptr<Listener> listener_;
};

}  // namespace vorn::recording
