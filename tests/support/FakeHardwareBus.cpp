/*
 * Keeps the test's devices in a list guarded by mutex_ and lets a test change that list at will.
 * The Simulate methods change the list under the lock, then release it before producing the
 * PlugUnplug event. AddPresent only changes the list, with no event. devices() hands out a copy of
 * the list, or fails on purpose while FailEnumeration's count lasts. Each device is built by Make
 * with the bus's own weak pointer, which create sets before anyone can call Make.
 */
#include "FakeHardwareBus.h"

#include <algorithm>

#include "dovod/LastError.h"

namespace dovod::testing {

std::shared_ptr<FakeHardwareBus> FakeHardwareBus::create() {
  auto bus = std::make_shared<FakeHardwareBus>();
  // self_ is only a weak pointer, so the bus does not keep itself alive; a bus built without
  // create hands its devices an empty one.
  bus->attach_self(bus);
  return bus;
}

std::vector<std::shared_ptr<IHardwareDevice>> FakeHardwareBus::devices() {
  // Counted before the lock and before the failure check, so failing calls count as well.
  ++enumerations;
  std::lock_guard<std::mutex> lock(mutex_);
  // A negative count is never decremented, so -1 fails for good; FailEnumeration(2) makes two
  // calls fail and the third succeed.
  if (failures_left_ != 0) {
    if (failures_left_ > 0) --failures_left_;
    set_last_error(ErrorCode::NotPresent, 0, "fake enumeration failure");
    return {};
  }
  clear_last_error();
  return {devices_.begin(), devices_.end()};
}

std::vector<std::shared_ptr<IBluetoothBus>> FakeHardwareBus::bluetooth_busses() {
  std::lock_guard<std::mutex> lock(mutex_);
  return bluetooth_;
}

void FakeHardwareBus::AddBluetooth(std::shared_ptr<IBluetoothBus> bus) {
  std::lock_guard<std::mutex> lock(mutex_);
  bluetooth_.push_back(std::move(bus));
}

std::vector<std::shared_ptr<IHardwareSecondaryBus>> FakeHardwareBus::secondary_busses() {
  std::lock_guard<std::mutex> lock(mutex_);
  return secondaries_;
}

void FakeHardwareBus::persistent_data_directory(std::string directory) {
  std::lock_guard<std::mutex> lock(mutex_);
  persistent_dir_ = std::move(directory);
}

std::string FakeHardwareBus::last_persistent_dir() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return persistent_dir_;
}

std::shared_ptr<FakeHardwareDevice> FakeHardwareBus::Make(const std::string& path, unsigned pid, int bus_type) {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::make_shared<FakeHardwareDevice>(path, pid, FakeHardwareDevice::Answering::Inline, bus_type, self_);
}

std::shared_ptr<FakeHardwareDevice> FakeHardwareBus::AddPresent(const std::string& path, unsigned pid, int bus_type) {
  // Make takes and releases mutex_ itself, so the lock is taken again here; std::mutex is not
  // recursive, so holding it across the call would deadlock.
  auto device = Make(path, pid, bus_type);
  std::lock_guard<std::mutex> lock(mutex_);
  devices_.push_back(device);
  return device;
}

void FakeHardwareBus::AddPresent(const std::shared_ptr<FakeHardwareDevice>& device) {
  std::lock_guard<std::mutex> lock(mutex_);
  devices_.push_back(device);
}

std::shared_ptr<FakeHardwareDevice> FakeHardwareBus::MakePiece(const std::string& path, unsigned pid,
                                                               FakeHardwareDevice::Piece piece) {
  auto device = Make(path, pid);
  device->set_piece(std::move(piece));
  return device;
}

std::shared_ptr<FakeHardwareDevice> FakeHardwareBus::SimulatePlug(const std::string& path, unsigned pid, int bus_type) {
  auto device = Make(path, pid, bus_type);
  SimulatePlug(device);
  return device;
}

void FakeHardwareBus::SimulatePlug(const std::shared_ptr<FakeHardwareDevice>& device) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    devices_.push_back(device);
  }
  // The lock is already released, so a subscriber that calls back into the bus (devices(), say)
  // does not wait on mutex_.
  Producer<IHardwareBus::PlugUnplug>::produce(
      [device](IHardwareBus::PlugUnplug* s) { s->onPlug(device); }, "FakeHardwareBus::PlugUnplug::onPlug");
}

void FakeHardwareBus::SimulateUnplug(const std::string& path) {
  std::shared_ptr<IHardwareDevice> gone;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(devices_.begin(), devices_.end(), [&](const auto& d) { return d->path() == path; });
    // An unknown path changes nothing and produces no event.
    if (it == devices_.end()) return;
    // Subscribers get the object from fresh_copy rather than the stored one.
    gone = (*it)->fresh_copy();
    devices_.erase(it);
  }
  Producer<IHardwareBus::PlugUnplug>::produce(
      [gone](IHardwareBus::PlugUnplug* s) { s->onUnplug(gone); }, "FakeHardwareBus::PlugUnplug::onUnplug");
}

void FakeHardwareBus::SimulatePowerChange(bool standBy) {
  Producer<IHardwareBus::PlugUnplug>::produce(
      [standBy](IHardwareBus::PlugUnplug* s) { s->onPowerChange(standBy); },
      "FakeHardwareBus::PlugUnplug::onPowerChange");
}

void FakeHardwareBus::FailEnumeration(int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  failures_left_ = times;
}

void FakeHardwareBus::AddSecondary(std::shared_ptr<IHardwareSecondaryBus> bus) {
  std::lock_guard<std::mutex> lock(mutex_);
  secondaries_.push_back(std::move(bus));
}

}  // namespace dovod::testing
