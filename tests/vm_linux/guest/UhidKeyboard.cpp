/*
 * Bridges the bus's keyboard device to a kernel uhid device. Reports read from the keyboard go to
 * uhid as input while it is up, and uhid requests are written back to the keyboard. start
 * subscribes and creates the device, then starts a thread that rebuilds it after each restart.
 * Callbacks pass disconnects and connects to that thread through counters guarded by mutex_.
 */
#include "UhidKeyboard.h"

#include "dovod/MakerValues.h"
#include "sim/SimHardwareBus.h"
#include "sim/SimHardwareDevice.h"

namespace vorn::guest {

using dovod::Direct;
using dovod::IHardwareDevice;
using dovod::Subscriber;

UhidKeyboard::UhidKeyboard(std::shared_ptr<sim::SimHardwareBus> bus, dovod::Bytes descriptor,
                           std::chrono::milliseconds absence, std::function<void()> settle)
    : bus_(std::move(bus)), descriptor_(std::move(descriptor)), absence_(absence), settle_(std::move(settle)) {}

UhidKeyboard::~UhidKeyboard() {
  if (keyboard_) {
    Subscriber<IHardwareDevice::Read>::unsubscribe(keyboard_);
    Subscriber<IHardwareDevice::Connect>::unsubscribe(keyboard_);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Setting this under the mutex and notifying wakes the restarter from either of its waits, so
    // the join cannot hang.
    stopping_ = true;
  }
  changed_.notify_all();
  if (restarter_.joinable()) restarter_.join();
  uhid_.destroy();
}

bool UhidKeyboard::start() {
  keyboard_ = bus_->keyboard_device();
  if (!keyboard_ || !keyboard_->open()) return false;
  if (!Subscriber<IHardwareDevice::Read>::subscribe(keyboard_, Direct)) return false;
  if (!Subscriber<IHardwareDevice::Connect>::subscribe(keyboard_, Direct)) return false;
  if (!create()) return false;
  restarter_ = std::thread([this] { follow_restarts(); });
  return true;
}

int UhidKeyboard::recreated() {
  std::lock_guard<std::mutex> lock(mutex_);
  return recreated_;
}

void UhidKeyboard::onRead(dovod::Bytes report, bool, unsigned, unsigned) {
  // Reports that arrive while no uhid device exists are dropped.
  if (up_) uhid_.send_input(report);
}

void UhidKeyboard::onDisconnect(std::shared_ptr<IHardwareDevice>) {
  // Cleared before taking the lock, so onRead stops forwarding at once.
  up_ = false;
  std::lock_guard<std::mutex> lock(mutex_);
  ++restarts_;
  changed_.notify_all();
}

void UhidKeyboard::onConnect(std::shared_ptr<IHardwareDevice>) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++connects_;
  changed_.notify_all();
}

void UhidKeyboard::follow_restarts() {
  int handled = 0;
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits for an unhandled disconnect plus its reconnect: with handled 1, restarts_ 2 and
    // connects_ 1 it keeps waiting until connects_ reaches 2.
    changed_.wait(lock, [&] { return stopping_ || (restarts_ > handled && connects_ >= restarts_); });
    if (stopping_) return;
    handled = restarts_;
    // The lock is released so callbacks can keep counting during the slow destroy and settle.
    lock.unlock();
    uhid_.destroy();
    if (settle_) settle_();
    lock.lock();
    if (changed_.wait_for(lock, absence_, [&] { return stopping_; })) return;
    lock.unlock();
    const bool created = create();
    lock.lock();
    // A failed create is not counted and leaves up_ false until the next restart.
    if (created) ++recreated_;
  }
}

bool UhidKeyboard::create() {
  up_ = uhid_.create("Vorn simulated keyboard", dovod::maker::kVendorId, dovod::maker::kKeyboardPid,
                     descriptor_,
                     [this](const dovod::Bytes& request) { keyboard_->write(request, false); });
  return up_;
}

}  // namespace vorn::guest
