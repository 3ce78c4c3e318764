/*
 * Fakes and a fixture for pairing tests. FakeBluetoothBus keeps FakeBluetoothDevice objects keyed
 * by HID path and answers pairing queries from their paired flags. Tests flip those flags
 * directly, or through the Simulate methods, which also fire the device's or the bus's producers.
 * PairingTest registers the fake stack with the fake HID bus in SetUp, and make_bus must run
 * before plug or unplug announcements can reach the log. Each helper pumps the host so that queued
 * notifications are delivered before the test reads the logs, and CDovod is reset before and after
 * every test.
 */
#pragma once
// A pairing bus over a fake HID bus that reports a fake Bluetooth stack, with the facade's run loop
// pumped by the test and logs of what the pairing bus and its devices announce.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeHardwareBus.h"
#include "RunLoopHost.h"
#include "Source/PairingBus.h"
#include "dovod/CDovod.h"
#include "dovod/IBluetoothBus.h"
#include "dovod/IBluetoothDevice.h"
#include "dovod/MakerValues.h"

namespace dovod::testing {

// Tests set the link and pairing state through the public atomics, while radio_ is read and
// cleared only under mutex_.
class FakeBluetoothDevice : public IBluetoothDevice,
                            public Producer<IBluetoothDevice::BtConnect>,
                            public Producer<IBluetoothDevice::BtUnpair> {
 public:
  FakeBluetoothDevice(std::string radio, bool low_energy) : radio_(std::move(radio)), low_energy_(low_energy) {}

  bool connected() override { return link_up; }
  std::string connected_radio() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return radio_;
  }
  // Counts every call, so a test can see how often the pairing layer asked the stack again; the
  // answer is just the paired flag.
  bool verify_pairing() override {
    ++verifications;
    return paired;
  }
  // The radio counts as present exactly while the device is paired, so both SimulateUnpair and a
  // radio's removal make it absent.
  bool radio_present() override { return paired; }
  std::string name() override { return "Bluetooth keyboard"; }
  bool low_energy() override { return low_energy_; }

  // The flag changes before the event is produced, so a subscriber that calls connected() while
  // handling it already sees the new state.
  void SimulateLinkDown() {
    link_up = false;
    Producer<BtConnect>::produce([](BtConnect* s) { s->onBtDisconnect(); }, "FakeBluetoothDevice::onBtDisconnect");
  }
  void SimulateLinkUp() {
    link_up = true;
    Producer<BtConnect>::produce([](BtConnect* s) { s->onBtConnect(); }, "FakeBluetoothDevice::onBtConnect");
  }
  // paired is cleared first, so device_paired_on_path and device_on_path already treat the device
  // as gone when onBtUnpair is delivered.
  void SimulateUnpair() {
    paired = false;
    Producer<BtUnpair>::produce([](BtUnpair* s) { s->onBtUnpair(); }, "FakeBluetoothDevice::onBtUnpair");
  }
  // After this, a later SimulateRadioRemoval of the former radio no longer matches this device and
  // leaves its pairing alone.
  void forget_radio() {
    std::lock_guard<std::mutex> lock(mutex_);
    radio_.clear();
  }

  std::atomic<bool> link_up{true};
  std::atomic<bool> paired{true};
  std::atomic<int> verifications{0};

 private:
  std::mutex mutex_;
  std::string radio_;
  const bool low_energy_;
};

class FakeBluetoothBus : public IBluetoothBus,
                         public Producer<IBluetoothBus::RadioArrivalRemovalInternal>,
                         public Producer<IBluetoothBus::RadioArrivalRemovalExternal> {
 public:
  // An unknown path and a known but unpaired device both answer false; device_on_path follows the
  // same rule and returns null for both.
  bool device_paired_on_path(const std::string& path) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = devices_.find(path);
    return it != devices_.end() && it->second->paired;
  }
  std::shared_ptr<IBluetoothDevice> device_on_path(const std::string& path) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = devices_.find(path);
    if (it == devices_.end() || !it->second->paired) return nullptr;
    return it->second;
  }

  // Pairing the same path again replaces the earlier device; each new device starts linked and
  // paired, with zero verifications.
  std::shared_ptr<FakeBluetoothDevice> Pair(const std::string& path, const std::string& radio, bool low_energy = false) {
    auto device = std::make_shared<FakeBluetoothDevice>(radio, low_energy);
    std::lock_guard<std::mutex> lock(mutex_);
    devices_[path] = device;
    return device;
  }

  // The radio leaves: its pairings end, its devices hear it first, then the bus's users.
  void SimulateRadioRemoval(const std::string& radio) {
    {
      // The lock order is the bus mutex, then each device's mutex through connected_radio. The
      // pairings end before either producer runs, so subscribers that query the bus during the
      // callbacks see the devices unpaired.
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto& [path, device] : devices_) {
        if (device->connected_radio() == radio) device->paired = false;
      }
    }
    Producer<RadioArrivalRemovalInternal>::produce([radio](RadioArrivalRemovalInternal* s) { s->onRadioRemoval(radio); },
                                                   "FakeBluetoothBus::Internal::onRadioRemoval");
    Producer<RadioArrivalRemovalExternal>::produce([radio](RadioArrivalRemovalExternal* s) { s->onRadioRemoval(radio); },
                                                   "FakeBluetoothBus::External::onRadioRemoval");
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<FakeBluetoothDevice>> devices_;
};

// Every announcement of a bus as "+path" (plug) or "-path" (unplug), the plugged objects kept.
class PlugLog : public Subscriber<IHardwareBus::PlugUnplug> {
 public:
  void onPlug(std::shared_ptr<IHardwareDevice> device) override {
    events.push_back("+" + device->path());
    plugged.push_back(device);
  }
  void onUnplug(std::shared_ptr<IHardwareDevice> device) override {
    events.push_back("-" + device->path());
    unplugged.push_back(device);
  }
  void onPowerChange(bool standBy) override { events.push_back(standBy ? "power=1" : "power=0"); }

  std::vector<std::string> events;
  std::vector<std::shared_ptr<IHardwareDevice>> plugged;
  std::vector<std::shared_ptr<IHardwareDevice>> unplugged;
};

// A hardware device's connection events as "connect" and "disconnect".
class ConnectLog : public Subscriber<IHardwareDevice::Connect> {
 public:
  void onConnect(std::shared_ptr<IHardwareDevice>) override { events.push_back("connect"); }
  void onDisconnect(std::shared_ptr<IHardwareDevice>) override { events.push_back("disconnect"); }
  std::vector<std::string> events;
};

// A folder of its own for each test, removed afterwards.
class ScratchFolder {
 public:
  // The random suffix keeps folders from different tests apart; create_directories throws if the
  // folder cannot be made.
  ScratchFolder() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() / ("dovod_pairing_test_" + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  // The error_code overload stops a failed removal from throwing out of the destructor.
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // The trailing slash lets callers append a file name directly.
  std::string dir() const { return path_.string() + "/"; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

class PairingTest : public ::testing::Test {
 protected:
  static constexpr const char* kRadio = "usb\\vid_0a12&pid_0001\\radio1";
  static constexpr const char* kOtherRadio = "usb\\vid_0a12&pid_0001\\radio2";

  // The reset comes first so that no manager state is left from an earlier test, and the stack is
  // registered before any PairingBus is built.
  void SetUp() override {
    CDovod::instance().reset_for_testing();
    ASSERT_TRUE(host.attach());
    fake->AddBluetooth(stack);
  }

  void TearDown() override { CDovod::instance().reset_for_testing(); }

  static std::shared_ptr<IDeviceManager> manager() { return CDovod::instance(); }

  // The pairing bus as the device manager makes it, listened to by the log.
  void make_bus() {
    pairing = std::make_shared<PairingBus>(manager(), fake);
    // The log is subscribed on RunLoop, so its announcements wait for the host; the pump delivers
    // the ones already queued.
    ASSERT_TRUE(log.subscribe(pairing, RunLoop));
    host.pump();
  }

  // Every plugged device is a keyboard with the maker's keyboard PID; the pump delivers the
  // resulting announcements before the device is returned.
  std::shared_ptr<FakeHardwareDevice> plug(const std::string& path) {
    auto device = fake->Make(path, maker::kKeyboardPid);
    fake->SimulatePlug(device);
    host.pump();
    return device;
  }

  void unplug(const std::string& path) {
    fake->SimulateUnplug(path);
    host.pump();
  }

  // host is declared first, so it is built before the buses and the log and destroyed after them.
  RunLoopHost host;
  std::shared_ptr<FakeHardwareBus> fake = FakeHardwareBus::create();
  std::shared_ptr<FakeBluetoothBus> stack = std::make_shared<FakeBluetoothBus>();
  std::shared_ptr<PairingBus> pairing;
  PlugLog log;
};

}  // namespace dovod::testing
