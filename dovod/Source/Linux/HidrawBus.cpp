/*
 * Keeps the hidraw bus's record of which maker nodes are present, and announces their arrival and
 * removal to PlugUnplug subscribers. Each announced path sits in present_ with a generation
 * number, and every arrival gets a fresh one. unplug removes the entry under present_mutex_ before
 * producing onUnplug, so whichever of the udev events, read-thread disconnects or re-listing gets
 * there first makes the announcement. Those that come later find nothing to announce. Devices
 * reach the bus only through a weak IHidBusLink.
 */
#include "Source/Linux/HidrawBus.h"

#include <cerrno>

#include "dovod/LastError.h"
#include "dovod/xLog.h"

namespace dovod {
HidrawBus::HidrawBus(std::shared_ptr<IHidrawDeviceSource> source, std::shared_ptr<IHidrawSystem> system,
                     std::chrono::milliseconds write_limit)
    : source_(std::move(source)), system_(std::move(system)), write_limit_(write_limit) {}

std::shared_ptr<HidrawDevice> HidrawBus::make_device(const HidrawNode& node, std::uint64_t generation) {
  // shared_from_this needs the bus to be owned by a shared_ptr, as make_hidraw_bus makes it. The
  // weak link keeps devices from holding the bus alive.
  std::weak_ptr<IHidBusLink> link = std::static_pointer_cast<IHidBusLink>(shared_from_this());
  return std::make_shared<HidrawDevice>(link, system_, node.path, node.parent, write_limit_, generation);
}

std::vector<std::shared_ptr<IHardwareDevice>> HidrawBus::devices() {
  static constexpr const char* kFn = "dovod::HidrawBus::devices";
  xLog(kHidrawBusTag, LOG_DEBUG, kFn, "HidrawBus::devices enter");
  // The monitor is started before listing, so that nodes arriving after this listing are still
  // reported.
  lazy_start();
  std::vector<HidrawNode> nodes;
  if (!source_->enumerate(nodes)) {
    set_last_error(ErrorCode::EnumerationFailed, errno, "hidraw enumeration failed");
    xLog(kHidrawBusTag, LOG_ERROR, kFn, "HidrawBus::devices exception, err=%d", errno);
    return {};
  }
  std::vector<std::shared_ptr<IHardwareDevice>> found;
  for (const HidrawNode& node : nodes) {
    // Decided from udev's ids before anything opens the node: opening another vendor's node (a
    // security key, a keyboard) read-write already reaches that device. The bus does not count
    // on its source having left such nodes out.
    if (!is_maker_node(node)) continue;
    std::uint64_t generation = 0;
    {
      std::lock_guard<std::mutex> lock(present_mutex_);
      auto it = present_.find(node.path);
      // A path already announced keeps its generation, so a device listed again matches the one
      // its read thread reports on. A new path takes the next number.
      generation = it != present_.end() ? it->second : ++last_generation_;
    }
    auto device = make_device(node, generation);
    // The device's own open decides which of the maker's nodes speak its protocol.
    if (!device->open()) {
      xLog(kHidrawBusTag, LOG_DEBUG, kFn, "HidrawBus::devices ignoring device it could not open: %s", node.path.c_str());
      continue;
    }
    device->close();
    {
      std::lock_guard<std::mutex> lock(present_mutex_);
      // emplace leaves an existing entry, and its generation, untouched.
      present_.emplace(node.path, generation);
      nodes_[node.path] = node;
    }
    xLog(kHidrawBusTag, LOG_DEBUG, kFn, "HidrawBus::devices adding device to list: %s", node.path.c_str());
    found.push_back(std::move(device));
  }
  clear_last_error();
  xLog(kHidrawBusTag, LOG_DEBUG, kFn, "HidrawBus::devices exit, returning %d devices", static_cast<int>(found.size()));
  return found;
}

void HidrawBus::node_added(const HidrawNode& node) {
  if (!is_maker_node(node)) return;
  std::uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> lock(present_mutex_);
    // Each arrival takes a new number even for a path already present, so a disconnect reported by
    // a device from the earlier arrival no longer matches.
    generation = ++last_generation_;
    present_[node.path] = generation;
    nodes_[node.path] = node;
  }
  xLog(kHidrawBusTag, LOG_INFO, "dovod::HidrawBus::node_added", "-hid- arrive HID interface, path=%s", node.path.c_str());
  auto device = make_device(node, generation);
  // Produced after the lock is released, so subscribers may call node_on_path without blocking on
  // present_mutex_.
  produce([device](IHardwareBus::PlugUnplug* s) { s->onPlug(device); }, "HidrawBus::PlugUnplug::onPlug");
}

bool HidrawBus::unplug(const std::string& path, std::optional<std::uint64_t> generation) {
  {
    std::lock_guard<std::mutex> lock(present_mutex_);
    auto it = present_.find(path);
    // Example: a path arrives as generation 4, leaves, and arrives again as 5. A late read failure
    // carrying 4 returns false here, and the new arrival stays.
    if (it == present_.end() || (generation && it->second != *generation)) return false;
    present_.erase(it);
    nodes_.erase(path);
  }
  xLog(kHidrawBusTag, LOG_INFO, "dovod::HidrawBus::unplug", "-hid- remove HID interface, path=%s", path.c_str());
  HidrawNode gone;
  gone.path = path;
  // Only the path identifies the departed device; its node is otherwise empty and its generation
  // is 0.
  std::shared_ptr<IHardwareDevice> departed = make_device(gone, 0);
  produce([departed](IHardwareBus::PlugUnplug* s) { s->onUnplug(departed); }, "HidrawBus::PlugUnplug::onUnplug");
  return true;
}

void HidrawBus::read_failed_with_disconnect_error(const std::string& path, std::uint64_t generation) {
  if (unplug(path, generation)) {
    xLog(kHidrawBusTag, LOG_INFO, "dovod::HidrawBus::read_failed_with_disconnect_error",
         "HidrawBus::read_failed_with_disconnect_error producing onUnPlug event");
  }
}

bool HidrawBus::verify_device_exists(const std::string& path) {
  static constexpr const char* kFn = "dovod::HidrawBus::verify_device_exists";
  std::vector<HidrawNode> nodes;
  if (!source_->enumerate(nodes)) {
    // Nothing is known either way; dropping a device on a failed listing would be worse.
    xLog(kHidrawBusTag, LOG_WARNING, kFn, "HidrawBus::verify_device_exists cannot list nodes, err=%d", errno);
    return true;
  }
  for (const HidrawNode& node : nodes) {
    if (node.path == path) {
      xLog(kHidrawBusTag, LOG_DEBUG, kFn, "HidrawBus::verify_device_exists - device is present: %s", path.c_str());
      return true;
    }
  }
  xLog(kHidrawBusTag, LOG_WARNING, kFn, "HidrawBus::verify_device_exists - device was lost: %s", path.c_str());
  // No generation is given, so whatever arrival is present under the path is removed.
  unplug(path, std::nullopt);
  return false;
}

std::optional<HidrawNode> HidrawBus::node_on_path(const std::string& path) {
  std::lock_guard<std::mutex> lock(present_mutex_);
  auto it = nodes_.find(path);
  if (it == nodes_.end()) return std::nullopt;
  // Returns a copy, which stays valid after the node has left.
  return it->second;
}

std::shared_ptr<HidrawBus> make_hidraw_bus() {
  return std::make_shared<HidrawBus>(make_udev_device_source(), make_hidraw_system());
}

}  // namespace dovod
