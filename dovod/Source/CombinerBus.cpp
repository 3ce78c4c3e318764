/*
 * Merges devices that the underlying bus reports in several pieces into single CombinerDevice
 * objects, and passes on only whole devices to its own PlugUnplug subscribers. devices()
 * enumerates the underlying bus and files each incomplete piece under its combine key in
 * combined_, which mutex_ guards. It then announces a plug for every device that a piece has just
 * completed, after the lock is released. onPlug and onUnplug receive the underlying bus's events:
 * a plug leads back into devices(), while an unplug strips the piece from every combined device
 * and announces those that stop being whole. Bluetooth and secondary busses are not combined and
 * pass straight through.
 */
#include "Source/CombinerBus.h"

#include "core/FilterBusFactory.h"
#include "dovod/LastError.h"
#include "dovod/xLog.h"

namespace dovod {
namespace {

constexpr const char* kCombinerBusTag = "CombinerBus";

// Equality, not coverage: bits 0x3 with expected 0x3 stand alone, while 0x1 of 0x3, or even 0x7 of
// 0x3, go through combining, where whole() accepts the extra bits.
bool complete_by_itself(IHardwareDevice& device) { return device.piece_bits() == device.expected_pieces(); }

}  // namespace

std::shared_ptr<IHardwareBus> make_combiner_bus(const std::shared_ptr<IDeviceManager>& manager,
                                                const std::shared_ptr<IHardwareBus>& underlying) {
  // Built through make_shared so that weak_from_this, which devices() hands to each
  // CombinerDevice, refers to a live owner.
  return std::make_shared<CombinerBus>(manager, underlying);
}

// manager_ is only reached through lock() in onPlug, so this bus does not keep the manager alive.
CombinerBus::CombinerBus(const std::shared_ptr<IDeviceManager>& manager, std::shared_ptr<IHardwareBus> underlying)
    : underlying_(std::move(underlying)), manager_(manager) {
  xLog(kCombinerBusTag, LOG_DEBUG, "dovod::CombinerBus::CombinerBus", "CombinerBus constructor");
}

// Bluetooth and secondary busses are not combined; the underlying bus's lists are returned as they
// are.
std::vector<std::shared_ptr<IBluetoothBus>> CombinerBus::bluetooth_busses() { return underlying_->bluetooth_busses(); }

std::vector<std::shared_ptr<IHardwareSecondaryBus>> CombinerBus::secondary_busses() {
  return underlying_->secondary_busses();
}

bool CombinerBus::subscribe_to_underlying() {
  // Uses RunLoop delivery. It is called both when this bus gains a subscriber and at the start of
  // every devices() call.
  return Subscriber<IHardwareBus::PlugUnplug>::subscribe(underlying_, RunLoop);
}

bool CombinerBus::on_subscribe(Subscriber<IHardwareBus::PlugUnplug>*) {
  // Attaching a subscriber to this bus attaches this bus to the underlying one, and the result of
  // that decides the subscription.
  const bool ret = subscribe_to_underlying();
  xLog(kCombinerBusTag, LOG_DEBUG, "dovod::CombinerBus::on_subscribe", "CombinerBus::on_subscribe exit, ret=%d", ret ? 1 : 0);
  return ret;
}

void CombinerBus::announce_plug(const std::shared_ptr<IHardwareDevice>& device) {
  // The device is captured by value, so the shared_ptr lives as long as the lambda that delivers
  // it.
  Producer<IHardwareBus::PlugUnplug>::produce([device](IHardwareBus::PlugUnplug* s) { s->onPlug(device); },
                                              "CombinerBus::PlugUnplug::onPlug");
}

void CombinerBus::announce_unplug(const std::shared_ptr<IHardwareDevice>& device) {
  Producer<IHardwareBus::PlugUnplug>::produce([device](IHardwareBus::PlugUnplug* s) { s->onUnplug(device); },
                                              "CombinerBus::PlugUnplug::onUnplug");
}

std::vector<std::shared_ptr<IHardwareDevice>> CombinerBus::devices() {
  static constexpr const char* kFn = "dovod::CombinerBus::devices";
  xLog(kCombinerBusTag, LOG_DEBUG, kFn, "CombinerBus::devices enter");
  // Subscribing before the list is taken means that a piece plugged in after the enumeration still
  // reaches onPlug as an event.
  if (!subscribe_to_underlying()) {
    xLog(kCombinerBusTag, LOG_ERROR, kFn, "CombinerBus::devices exit (false, subscribe failed)");
    return {};
  }
  xLog(kCombinerBusTag, LOG_DEBUG, kFn, "CombinerBus::devices starting getting list of underlying devices");
  const auto found = underlying_->devices();
  // Read straight after the underlying call, before logging or locking can touch this thread's
  // error record.
  const LastError enumeration = last_error();
  // An empty list with no error code only means there are no devices; it is treated as a failure
  // only when a code is set.
  const bool enumeration_failed = found.empty() && enumeration.code != ErrorCode::None;
  xLog(kCombinerBusTag, LOG_DEBUG, kFn, "CombinerBus::devices finished getting list of underlying devices");

  std::vector<std::shared_ptr<IHardwareDevice>> result;
  std::vector<std::shared_ptr<IHardwareDevice>> completed;
  bool add_failed = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Combined devices that are already whole are listed again on every enumeration, even when
    // none of their pieces appear in found.
    for (const auto& [key, combined] : combined_) {
      if (combined->whole()) result.push_back(combined);
    }
    xLog(kCombinerBusTag, LOG_DEBUG, kFn, "CombinerBus::devices discovering new devices");
    for (const auto& device : found) {
      // Null entries from the underlying bus are skipped.
      if (!device) continue;
      if (complete_by_itself(*device)) {
        xLog(kCombinerBusTag, LOG_DEBUG, kFn, "CombinerBus::devices single complete piece");
        result.push_back(device);
        continue;
      }
      const std::string key = device->combine_key();
      // Without a key the piece's siblings cannot be told from another device's pieces.
      if (key.empty()) {
        xLog(kCombinerBusTag, LOG_WARNING, kFn, "CombinerBus::devices ignoring a piece without a combine key");
        continue;
      }
      std::shared_ptr<CombinerDevice> combined;
      bool was_whole = false;
      // The first piece for a key starts a new CombinerDevice. That device may already be whole,
      // for example bits 0x7 against expected 0x3, and the check below then reports it at once.
      if (auto it = combined_.find(key); it == combined_.end()) {
        xLog(kCombinerBusTag, LOG_DEBUG, kFn, "CombinerBus::devices using a piece to start creating a new device");
        combined = std::make_shared<CombinerDevice>(weak_from_this(), device);
        combined_[key] = combined;
      } else {
        combined = it->second;
        // Taken before add_piece, so only the step into wholeness counts. A device that was
        // already whole was listed by the loop above and is neither listed nor announced a second
        // time.
        was_whole = combined->whole();
        xLog(kCombinerBusTag, LOG_DEBUG, kFn, "CombinerBus::devices merging in a piece");
        if (!combined->add_piece(device)) {
          xLog(kCombinerBusTag, LOG_ERROR, kFn, "CombinerBus::devices exit (false, failed to add piece, err=%d)",
               to_int(last_error().code));
          add_failed = true;
          // The remaining pieces are not looked at. Devices completed earlier in this loop are
          // still in completed and are announced below.
          break;
        }
      }
      if (!was_whole && combined->whole()) {
        xLog(kCombinerBusTag, LOG_INFO, kFn, "CombinerBus::devices adding a piece finished a device to completion");
        result.push_back(combined);
        completed.push_back(combined);
      }
    }
  }
  // Saved before the plug handlers run, since they may overwrite this thread's error record.
  const LastError add_failure = last_error();
  // Announced outside mutex_, so a handler that calls back into this bus, for example devices() or
  // onUnplug, does not block on the non-recursive mutex.
  for (const auto& combined : completed) {
    xLog(kCombinerBusTag, LOG_INFO, kFn, "CombinerBus::devices producing onPlug event");
    announce_plug(combined);
  }
  if (add_failed) {
    // After an add failure the list is dropped, even though completed devices have already been
    // announced, and the saved error is set again for the caller.
    set_last_error(add_failure.code, add_failure.system_error, add_failure.message);
    return {};
  }
  // The enumeration error counts only when there is nothing to return; combined devices that were
  // already whole take precedence over it.
  if (result.empty() && enumeration_failed) {
    xLog(kCombinerBusTag, LOG_ERROR, kFn, "CombinerBus::devices exit (propogating error %d)", to_int(enumeration.code));
    set_last_error(enumeration.code, enumeration.system_error, enumeration.message);
    return {};
  }
  // Pieces still waiting for their siblings are no failure, whatever code the work left behind.
  if (result.empty()) clear_last_error();
  xLog(kCombinerBusTag, LOG_DEBUG, kFn, "CombinerBus::devices exit (success, returning %d devices)", static_cast<int>(result.size()));
  return result;
}

void CombinerBus::onPlug(std::shared_ptr<IHardwareDevice> device) {
  static constexpr const char* kFn = "dovod::CombinerBus::onPlug";
  // The device is opened before anything else, and a piece that will not open is never combined or
  // announced.
  if (!device) return;
  xLog(kCombinerBusTag, LOG_INFO, kFn, "CombinerBus::onPlug enter (pid = 0x%x)", device->pid());
  if (!device->open()) {
    xLog(kCombinerBusTag, LOG_WARNING, kFn, "CombinerBus::onPlug exit, ignoring device it could not open");
    return;
  }
  if (complete_by_itself(*device)) {
    xLog(kCombinerBusTag, LOG_INFO, kFn, "CombinerBus::onPlug producing onPlug event");
    announce_plug(device);
  } else if (devices().empty() && last_error().code != ErrorCode::None) {
    // If the manager is already gone, the error is not reported.
    if (auto manager = manager_.lock()) manager->report_unreported_error("CombinerBus::onPlug");
  }
  xLog(kCombinerBusTag, LOG_INFO, kFn, "CombinerBus::onPlug exit");
}

void CombinerBus::onUnplug(std::shared_ptr<IHardwareDevice> device) {
  static constexpr const char* kFn = "dovod::CombinerBus::onUnplug";
  if (!device) return;
  xLog(kCombinerBusTag, LOG_INFO, kFn, "CombinerBus::onUnplug enter (pid = 0x%x)", device->pid());
  xLog(kCombinerBusTag, LOG_INFO, kFn, "CombinerBus::onUnplug producing unPlug event for individual piece");
  // The piece's own unplug is always forwarded, whether or not it belonged to a combined device.
  announce_unplug(device);
  std::vector<std::shared_ptr<IHardwareDevice>> broken;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = combined_.begin(); it != combined_.end();) {
      // A copy, so the CombinerDevice stays alive past erase() for the wholeness check below.
      const std::shared_ptr<CombinerDevice> combined = it->second;
      const bool was_whole = combined->whole();
      if (combined->remove_piece(device)) {
        xLog(kCombinerBusTag, LOG_INFO, kFn, "CombinerBus::onUnplug removing device");
        // remove_piece returns true once no pieces remain, and then the key is dropped from
        // combined_.
        it = combined_.erase(it);
      } else {
        ++it;
      }
      // An erased device that was whole counts as broken, since an empty device is never whole.
      // For example, with expected 0x3 and pieces 0x1 and 0x2, unplugging 0x2 leaves 0x1: the
      // device is kept but announced as unplugged.
      if (was_whole && !combined->whole()) broken.push_back(combined);
    }
  }
  // Announced outside mutex_, for the same reason as the plug announcements in devices().
  for (const auto& combined : broken) {
    xLog(kCombinerBusTag, LOG_INFO, kFn, "CombinerBus::onUnplug producing unPlug event for combined device");
    announce_unplug(combined);
  }
  xLog(kCombinerBusTag, LOG_INFO, kFn, "CombinerBus::onUnplug exit");
}

void CombinerBus::onPowerChange(bool standBy) {
  xLog(kCombinerBusTag, LOG_INFO, "dovod::CombinerBus::onPowerChange", "CombinerBus::onPowerChange(standBy=%d)", standBy ? 1 : 0);
  // The power state is relayed unchanged to this bus's own subscribers.
  Producer<IHardwareBus::PlugUnplug>::produce([standBy](IHardwareBus::PlugUnplug* s) { s->onPowerChange(standBy); },
                                              "CombinerBus::PlugUnplug::onPowerChange");
}

}  // namespace dovod
