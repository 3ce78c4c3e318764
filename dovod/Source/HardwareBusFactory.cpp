// The one place that chooses the platform's HID bus.
#include "dovod/HardwareBusFactory.h"

#include <mutex>

#include "Source/PlatformBus.h"

namespace dovod {
namespace {

// A function-local static is built on first use, so its lifetime does not depend on the order in
// which files initialise.
std::mutex& factory_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Holds an empty function until one is set; empty means the platform bus.
HardwareBusFactory& current_factory() {
  static HardwareBusFactory factory;
  return factory;
}

}  // namespace

void set_hardware_bus_factory(HardwareBusFactory factory) {
  std::lock_guard<std::mutex> lock(factory_mutex());
  // Setting an empty function brings back the platform default.
  current_factory() = std::move(factory);
}

HardwareBusFactory hardware_bus_factory() {
  std::lock_guard<std::mutex> lock(factory_mutex());
  if (current_factory()) return current_factory();
  // With no factory set, it returns one that builds the platform bus.
  return [](const std::shared_ptr<IDeviceManager>& manager) { return make_platform_bus(manager); };
}

std::shared_ptr<IHardwareBus> make_hardware_bus(const std::shared_ptr<IDeviceManager>& manager) {
  HardwareBusFactory factory;
  {
    std::lock_guard<std::mutex> lock(factory_mutex());
    // The factory is copied under the lock and called after it is released, so a factory that
    // itself sets or reads the factory does not block.
    factory = current_factory();
  }
  return factory ? factory(manager) : make_platform_bus(manager);
}

}  // namespace dovod
