#pragma once
// The library against the simulated mouse beside the keyboard on one receiver ("keyboard-and-mouse"
// at a hundredth of its delays): the device manager makes the receiver bus, the mouse is a paired
// device on it, and every feature call goes through the real command engine to the mouse's model.

#include <gtest/gtest.h>

#include <memory>

#include "RunLoopHost.h"
#include "dovod/IDevice.h"
#include "dovod/IFeature.h"
#include "dovod/Subscriber.h"
#include "dovod/Vs2003SingletonThreadCleanup.h"
#include "sim/SimHardwareBus.h"
#include "sim/SimMouse.h"

namespace dovod::testing {

// Counts the mouse's disconnections and connections, delivered on the run loop.
class ConnectionCount : public Subscriber<IDevice::Connect> {
 public:
  void onConnect(std::shared_ptr<IDevice>, bool) override { ++connects; }
  void onDisconnect(std::shared_ptr<IDevice>) override { ++disconnects; }
  int connects = 0;
  int disconnects = 0;
};

class MouseScenario : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The mouse's feature `id` through its interface; a failed cast leaves it empty.
  template <class I>
  std::shared_ptr<I> feature(int id) {
    return std::dynamic_pointer_cast<I>(device->feature_by_id(id));
  }

  // Drops the mouse's link and waits until the library saw it go, or brings it back and waits
  // until the library announced the connection (after any replay of cached settings).
  void lose_link();
  void restore_link();

  // Another program's request to the mouse's feature `id`, with software id `swid`.
  void foreign_request(int id, int function, unsigned swid, const Bytes& parameters);
  // A software id that is not the one our device uses now.
  unsigned other_swid();

  sim::SimMouse& mouse() { return *bus->mouse(); }

  Vs2003SingletonThreadCleanup guard;
  RunLoopHost host;
  std::shared_ptr<sim::SimHardwareBus> bus;
  std::shared_ptr<IDevice> device;
  ConnectionCount connections;
};

}  // namespace dovod::testing
