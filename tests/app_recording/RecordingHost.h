#pragma once
// The host's side of a recorded or replayed bus in these tests: it hears the bus's arrivals and
// removals and one device's reports, and waits for them.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dovod/IHardwareBus.h"
#include "dovod/IHardwareDevice.h"
#include "dovod/Producer.h"

namespace vorn::recording::testing {

class RecordingHost : public dovod::Subscriber<dovod::IHardwareDevice::Read>,
                      public dovod::Subscriber<dovod::IHardwareBus::PlugUnplug> {
 public:
  bool Listen(const std::shared_ptr<dovod::IHardwareBus>& bus) {
    return dovod::Subscriber<dovod::IHardwareBus::PlugUnplug>::subscribe(bus, dovod::Direct);
  }
  bool Listen(const std::shared_ptr<dovod::IHardwareDevice>& device) {
    return dovod::Subscriber<dovod::IHardwareDevice::Read>::subscribe(device, dovod::Direct);
  }

  void onRead(dovod::Bytes report, bool, unsigned, unsigned) override {
    std::lock_guard<std::mutex> lock(mutex_);
    reads_.push_back(std::move(report));
    changed_.notify_all();
  }
  void onPlug(std::shared_ptr<dovod::IHardwareDevice> device) override { Note("plug " + device->path()); }
  void onUnplug(std::shared_ptr<dovod::IHardwareDevice> device) override { Note("unplug " + device->path()); }
  void onPowerChange(bool standby) override { Note(standby ? "standby" : "resume"); }

  // Waits until `count` reports came, or a generous bound passed; answers what came.
  std::vector<dovod::Bytes> Reads(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return reads_.size() >= count; });
    return reads_;
  }
  std::vector<std::string> Events(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return events_.size() >= count; });
    return events_;
  }

 private:
  void Note(std::string event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<dovod::Bytes> reads_;
  std::vector<std::string> events_;
};

}  // namespace vorn::recording::testing
