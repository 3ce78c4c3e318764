// The whole update over GATT: the device manager's HID bus is Win32Bus on the scripted system, and
// its GATT bus finds the simulated keyboard as a Bluetooth LE peripheral of the maker's service.
// Values written to the protocol characteristic reach the simulated keyboard as long reports; its
// reports come back as notifications on its own thread. A restart drops the Bluetooth link, so the
// peripheral's interface leaves and returns, and Windows announces both to the HID bus's window.

#include <gtest/gtest.h>

#include <windows.h>

#include <dbt.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "GattFixture.h"
#include "LibraryUpdater.h"
#include "RunLoopHost.h"
#include "dovod/CDovod.h"
#include "dovod/HardwareBusFactory.h"
#include "dovod/Vs2003SingletonThreadCleanup.h"
#include "protocol/DeviceTuning.h"
#include "sim/Scenario.h"
#include "sim/SimHardwareBus.h"
#include "sim/SimHardwareDevice.h"
#include "sim/SimKeyboard.h"

namespace dovod::test {
namespace {

// Plays the simulated keyboard's collection as the peripheral's protocol characteristic.
class GattWire : public Subscriber<IHardwareDevice::Read>, public Subscriber<IHardwareDevice::Connect> {
 public:
  GattWire(std::shared_ptr<IHardwareDevice> device, std::shared_ptr<ScriptedGattSystem> system,
           GattPeripheral peripheral)
      : device_(std::move(device)), system_(std::move(system)), peripheral_(std::move(peripheral)) {}
  ~GattWire() override { system_->on_value_written(nullptr); }

  bool start(std::function<HWND()> window) {
    window_ = std::move(window);
    if (!device_->open()) return false;
    if (!Subscriber<IHardwareDevice::Read>::subscribe(device_, Direct) ||
        !Subscriber<IHardwareDevice::Connect>::subscribe(device_, Direct)) {
      return false;
    }
    system_->on_value_written([this](const std::wstring&, const Bytes& value) {
      Bytes report{0x11, 0xFF};
      report.insert(report.end(), value.begin(), value.end());
      report.resize(GattDevice::kReportLength, 0);
      ++written_;
      device_->write(report, false);
    });
    system_->add_peripheral(peripheral_);
    return true;
  }
  int written() const { return written_; }
  int departures() const { return departures_; }

  void onRead(Bytes report, bool, unsigned, unsigned) override {
    if (report.size() < 2) return;
    system_->notify(peripheral_.path, Bytes(report.begin() + 2, report.end()));
  }
  void onDisconnect(std::shared_ptr<IHardwareDevice>) override {
    ++departures_;
    system_->remove_peripheral(peripheral_.path);
    announce(DBT_DEVICEREMOVECOMPLETE);
  }
  void onConnect(std::shared_ptr<IHardwareDevice>) override {
    system_->add_peripheral(peripheral_);
    announce(DBT_DEVICEARRIVAL);
  }

 private:
  void announce(WPARAM event) {
    InterfaceRecord record(service_class(), peripheral_.path);
    if (HWND window = window_()) SendMessageW(window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&record));
  }

  const std::shared_ptr<IHardwareDevice> device_;
  const std::shared_ptr<ScriptedGattSystem> system_;
  const GattPeripheral peripheral_;
  std::function<HWND()> window_;
  std::atomic<int> written_{0};
  std::atomic<int> departures_{0};
};

class GattUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::use_fast_device_timing();
    CDovod::instance().reset_for_testing();
  }
  void TearDown() override {
    updater.reset();
    CDovod::instance().reset();
    set_hardware_bus_factory({});
    wire.reset();
    set_device_tuning(DeviceTuning{});
  }

  bool run(sim::Scenario scenario, MakerCharacteristics kind) {
    scenario.collections = sim::Collections::Whole;
    sim::Scenario fast = scenario.scaled(0.01);
    fast.timing.command_timeout_ms = 2000;
    keyboard_bus = sim::SimHardwareBus::create(fast);
    wire = std::make_unique<GattWire>(keyboard_bus->collections().at(0), system,
                                      maker_peripheral(maker::kKeyboardPid, kind, 0xc8a1b2c3d4e5));
    auto made = std::make_shared<std::weak_ptr<ScriptedHidBus>>();
    if (!wire->start([made]() -> HWND {
          auto bus = made->lock();
          return bus ? bus->window() : nullptr;
        })) {
      return false;
    }
    set_hardware_bus_factory([system = system, made](const std::shared_ptr<IDeviceManager>& manager) {
      auto bus = std::make_shared<ScriptedHidBus>(manager, system);
      bus->init();
      *made = bus;
      return bus;
    });
    updater = std::make_unique<testing::LibraryUpdater>();
    return updater->run_to_end(host);
  }

  void expect_update(MakerCharacteristics kind) {
    ASSERT_TRUE(run(*sim::find_scenario("normal"), kind)) << ::testing::PrintToString(updater->milestones());
    const auto& m = updater->milestones();
    ASSERT_TRUE(updater->succeeded()) << ::testing::PrintToString(m);
    EXPECT_EQ(m[1], "application 5.1.16");
    EXPECT_EQ(m.back(), "application 5.1.17");
    EXPECT_EQ(updater->progress(), 183824u);
    EXPECT_EQ(keyboard_bus->keyboard()->application_version(), (sim::FirmwareVersion{0x0501, 0x0017}));
    EXPECT_EQ(updater->device()->bus_type(), 4);
    // Every restart took the peripheral away and brought it back.
    EXPECT_GT(wire->departures(), 0);
    EXPECT_GT(wire->written(), 0);
  }

  Vs2003SingletonThreadCleanup guard;
  testing::RunLoopHost host;
  const std::shared_ptr<ScriptedGattSystem> system = std::make_shared<ScriptedGattSystem>();
  std::shared_ptr<sim::SimHardwareBus> keyboard_bus;
  std::unique_ptr<GattWire> wire;
  std::unique_ptr<testing::LibraryUpdater> updater;
};

// One characteristic kind is enough here: the two differ only in the value each write carries,
// which the device tests show, and a whole update costs a minute of a loaded machine under Wine.
TEST_F(GattUpdate, TheKeyboardIsUpdatedThroughItsProtocolCharacteristicAcrossItsRestarts) {
  expect_update(MakerCharacteristics::FixedLength);
}

}  // namespace
}  // namespace dovod::test
