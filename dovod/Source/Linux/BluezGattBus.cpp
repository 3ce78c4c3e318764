/*
 * Lists the GATT devices that the Bluetooth daemon offers and follows their changes as plug and
 * unplug events. The first subscription or devices() call opens one connection and adds signal
 * matches. The match handler posts a single resync to the event thread. resync lists the managed
 * objects, compares them with present_ and produces onUnplug and then onPlug. devices() opens each
 * listed target once as a check and records it. unplug and verify_device_exists drop single
 * entries. A missing bus or daemon counts as an empty listing, not a failure.
 */
#include "Source/Linux/BluezGattBus.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "Source/Linux/BluezConnection.h"
#include "Source/Linux/BluezGattDevice.h"
#include "dovod/LastError.h"
#include "dovod/xLog.h"

namespace dovod {
namespace {

constexpr const char* kGattBusTag = "BluezGattBus";

// Signals after which the set of devices may have changed. The Device1 match covers Connected;
// the daemon's name going or coming covers a restarted daemon.
constexpr const char* kNameOwnerMatch =
    "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged',"
    "arg0='org.bluez'";
constexpr const char* kMatches[] = {
    "type='signal',interface='org.freedesktop.DBus.ObjectManager',member='InterfacesAdded'",
    "type='signal',interface='org.freedesktop.DBus.ObjectManager',member='InterfacesRemoved'",
    "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',arg0='org.bluez.Device1'",
    kNameOwnerMatch,
};


// The daemon is not running: that is an empty bus, not a failed listing.
bool bluez_daemon_absent(const sd_bus_error& error) {
  // These are the errors returned when no process owns the daemon's name.
  return sd_bus_error_has_name(&error, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
         sd_bus_error_has_name(&error, SD_BUS_ERROR_NAME_HAS_NO_OWNER);
}

}  // namespace

BluezGattBus::BluezGattBus(std::string address) : address_(std::move(address)) {}

BluezGattBus::~BluezGattBus() {
  if (!connection_) return;
  // Under the connection's lock, so that no handler runs with this object half gone.
  connection_->with_bus([this](sd_bus*) {
    // The slots are released under the connection's lock, so no on_change is running while they
    // go.
    for (sd_bus_slot* slot : slots_) sd_bus_slot_unref(slot);
    return 0;
  });
}

void BluezGattBus::lazy_start() {
  static constexpr const char* kFn = "dovod::BluezGattBus::lazy_start";
  std::lock_guard<std::mutex> start(start_mutex_);
  if (started_) return;
  // started_ is set before the open, so a failed open is not retried; later calls find connection_
  // null.
  started_ = true;
  const LastError before = last_error();
  auto connection = BluezConnection::open(address_);
  // open sets LastError on failure; restoring the earlier value keeps the lazy start from changing
  // what the caller sees.
  set_last_error(before.code, before.system_error, before.message);
  if (!connection) {
    xLog(kGattBusTag, LOG_INFO, kFn, "BluezGattBus::lazy_start no D-Bus, so no GATT devices");
    return;
  }
  // Set before the matches exist, since their handler posts to it.
  connection_ = connection;
  connection->with_bus([this](sd_bus* bus) {
    for (const char* match : kMatches) {
      sd_bus_slot* slot = nullptr;
      // The raw this is the handler's userdata; the destructor removes the slots before the
      // members go.
      const int r = sd_bus_add_match(bus, &slot, match, &BluezGattBus::on_change, this);
      if (r < 0) {
        xLog(kGattBusTag, LOG_WARNING, "dovod::BluezGattBus::lazy_start", "BluezGattBus match failed, err=%d: %s", -r, match);
        // A match that fails is skipped, and the rest are still added.
        continue;
      }
      slots_.push_back(slot);
    }
    return 0;
  });
  std::weak_ptr<BluezGattBus> weak = weak_from_this();
  // After a break, list returns an empty successful listing, so this resync unplugs every present
  // device.
  connection->set_on_broken([weak] {
    if (auto self = weak.lock()) self->resync();
  });
  xLog(kGattBusTag, LOG_INFO, kFn, "BluezGattBus::lazy_start following the Bluetooth daemon on %s",
       address_.empty() ? "the system bus" : address_.c_str());
}

std::shared_ptr<BluezConnection> BluezGattBus::connection() {
  std::lock_guard<std::mutex> start(start_mutex_);
  return connection_;
}

bool BluezGattBus::on_subscribe(Subscriber<IHardwareBus::PlugUnplug>*) {
  lazy_start();
  return true;
}

int BluezGattBus::on_change(sd_bus_message*, void* userdata, sd_bus_error*) {
  // Runs under the connection's lock on its event thread: only a resync is posted, once however
  // many signals a change brings. No strong reference is taken here: were it the last, the bus would
  // end under the lock that its destructor takes. The destructor waits for that lock before any
  // member goes, so the members are there.
  auto* bus = static_cast<BluezGattBus*>(userdata);
  {
    std::lock_guard<std::mutex> lock(bus->present_mutex_);
    // The flag is cleared at the start of resync, so signals that arrive during its listing post
    // another resync.
    if (bus->resync_posted_) return 0;
    bus->resync_posted_ = true;
  }
  std::weak_ptr<BluezGattBus> weak = bus->weak_from_this();
  bus->connection_->post([weak] {
    if (auto self = weak.lock()) self->resync();
  });
  return 0;
}

BluezGattBus::Listing BluezGattBus::list() {
  static constexpr const char* kFn = "dovod::BluezGattBus::list";
  Listing listing;
  auto connection = this->connection();
  if (!connection || connection->broken()) {
    // Without a usable connection there is nothing to list, and that counts as success with no
    // targets.
    listing.ok = true;
    return listing;
  }
  connection->with_bus([&](sd_bus* bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int r = call_get_managed_objects(bus, &error, &reply);
    // The reply is owned here, so it is released on every return path.
    BusMessage owned(reply);
    if (r < 0) {
      // An absent daemon gives an empty successful listing; other errors leave ok false, so
      // callers keep their state.
      listing.ok = bluez_daemon_absent(error);
      xLog(kGattBusTag, listing.ok ? LOG_DEBUG : LOG_WARNING, kFn, "BluezGattBus GetManagedObjects failed, err=%d %s", -r,
           bus_error_text(error));
      sd_bus_error_free(&error);
      return 0;
    }
    BluezObjects objects;
    // An unreadable reply also leaves ok false.
    if (!read_managed_objects(reply, objects)) return 0;
    listing.ok = true;
    listing.targets = maker_gatt_targets(objects);
    return 0;
  });
  xLog(kGattBusTag, LOG_DEBUG, kFn, "Bluetooth - find_interfaces exit (found %d)", static_cast<int>(listing.targets.size()));
  return listing;
}

std::shared_ptr<IHardwareDevice> BluezGattBus::make_device(const BluezGattTarget& target) {
  return std::make_shared<BluezGattDevice>(weak_from_this(), connection(), target);
}

std::vector<std::shared_ptr<IHardwareDevice>> BluezGattBus::devices() {
  static constexpr const char* kFn = "dovod::BluezGattBus::devices";
  xLog(kGattBusTag, LOG_DEBUG, kFn, "BluezGattBus::devices enter");
  lazy_start();
  std::vector<std::shared_ptr<IHardwareDevice>> found;
  const Listing listing = list();
  for (const BluezGattTarget& target : listing.targets) {
    auto device = make_device(target);
    // Opening and closing the device checks that it can be reached; a target that fails is left
    // out of present_ and of the result.
    if (!device->open()) {
      xLog(kGattBusTag, LOG_DEBUG, kFn, "BluezGattBus::EnumerateInterfaces ignoring device it could not open: %s",
           target.device_path.c_str());
      continue;
    }
    device->close();
    {
      std::lock_guard<std::mutex> lock(present_mutex_);
      // The entry is keyed by the device's own path.
      present_[device->path()] = target;
    }
    xLog(kGattBusTag, LOG_DEBUG, kFn, "BluezGattBus::EnumerateInterfaces adding device to list: %s",
         target.device_path.c_str());
    found.push_back(std::move(device));
  }
  // A missing daemon or a device that could not be opened is no failure of the manager's buses.
  clear_last_error();
  xLog(kGattBusTag, LOG_DEBUG, kFn, "BluezGattBus::devices exit, returning %d devices", static_cast<int>(found.size()));
  return found;
}

void BluezGattBus::resync() {
  static constexpr const char* kFn = "dovod::BluezGattBus::resync";
  {
    std::lock_guard<std::mutex> lock(present_mutex_);
    resync_posted_ = false;
  }
  const Listing listing = list();
  if (!listing.ok) return;
  std::vector<BluezGattTarget> arrived;
  std::vector<BluezGattTarget> departed;
  {
    std::lock_guard<std::mutex> lock(present_mutex_);
    std::map<std::string, BluezGattTarget> now;
    // The keys are lower-cased device paths.
    for (const BluezGattTarget& target : listing.targets) now[lower_text(target.device_path)] = target;
    for (auto it = present_.begin(); it != present_.end();) {
      if (now.count(it->first)) {
        ++it;
        continue;
      }
      departed.push_back(it->second);
      it = present_.erase(it);
    }
    for (const auto& [path, target] : now) {
      // emplace adds only new keys, so an entry already present keeps its stored target and is not
      // reported again. For example, present {a,b} and listing {b,c} give a departed and c
      // arrived.
      if (present_.emplace(path, target).second) arrived.push_back(target);
    }
  }
  // Events are produced after the lock is released, departures before arrivals.
  for (const BluezGattTarget& target : departed) {
    xLog(kGattBusTag, LOG_INFO, kFn, "-bt- remove GATT interface, path=%s", target.device_path.c_str());
    auto device = make_device(target);
    produce([device](IHardwareBus::PlugUnplug* s) { s->onUnplug(device); }, "BluezGattBus::PlugUnplug::onUnplug");
  }
  for (const BluezGattTarget& target : arrived) {
    xLog(kGattBusTag, LOG_INFO, kFn, "-bt- arrive GATT interface, path=%s", target.device_path.c_str());
    auto device = make_device(target);
    produce([device](IHardwareBus::PlugUnplug* s) { s->onPlug(device); }, "BluezGattBus::PlugUnplug::onPlug");
  }
}

void BluezGattBus::unplug(const std::string& path) {
  BluezGattTarget target;
  {
    std::lock_guard<std::mutex> lock(present_mutex_);
    auto it = present_.find(path);
    // An unknown path produces nothing, so one presence yields at most one onUnplug through this
    // method.
    if (it == present_.end()) return;
    target = it->second;
    present_.erase(it);
  }
  xLog(kGattBusTag, LOG_INFO, "dovod::BluezGattBus::unplug", "-bt- remove GATT interface, path=%s", path.c_str());
  auto device = make_device(target);
  produce([device](IHardwareBus::PlugUnplug* s) { s->onUnplug(device); }, "BluezGattBus::PlugUnplug::onUnplug");
}

bool BluezGattBus::is_present(const std::string& path) {
  std::lock_guard<std::mutex> lock(present_mutex_);
  return present_.count(path) != 0;
}

bool BluezGattBus::verify_device_exists(const std::string& path) {
  static constexpr const char* kFn = "dovod::BluezGattBus::verify_device_exists";
  const Listing listing = list();
  // When the listing fails, the device is taken to still exist.
  if (!listing.ok) return true;
  for (const BluezGattTarget& target : listing.targets) {
    // The lower-cased listed path is compared with path exactly as passed in.
    if (lower_text(target.device_path) == path) {
      xLog(kGattBusTag, LOG_DEBUG, kFn, "BluezGattBus::verify_device_exists - device is present: %s", path.c_str());
      return true;
    }
  }
  xLog(kGattBusTag, LOG_WARNING, kFn, "BluezGattBus::verify_device_exists - device was lost: %s", path.c_str());
  // A device the daemon no longer lists is dropped and onUnplug is produced.
  unplug(path);
  return false;
}

void BluezGattBus::read_failed_with_disconnect_error(const std::string& path) {
  xLog(kGattBusTag, LOG_INFO, "dovod::BluezGattBus::read_failed_with_disconnect_error",
       "BluezGattBus::read_failed_with_disconnect_error producing onUnPlug event");
  unplug(path);
}

std::shared_ptr<BluezGattBus> make_bluez_gatt_bus() {
  const char* address = std::getenv("DOVOD_BLUEZ_BUS_ADDRESS");
  // Without DOVOD_BLUEZ_BUS_ADDRESS the address is empty, which means the system bus.
  return std::make_shared<BluezGattBus>(address ? address : "");
}

}  // namespace dovod
