#pragma once
// Plays a recording back: a thread walks its events in order and, at the recorded pace times the
// scale, delivers the device's reports, arrivals, removals and link changes. At each write (and
// device listing) of the host it waits until the host has made it; the host's calls are matched as
// they come, each device's writes against that device's recorded writes in order, and answered with
// the recorded outcome. The first write that does not match ends the replay: that and every later
// write fails with `ErrorCode::Mismatch` (1), and Failure() says where and how.
//
// Threads: the host's calls come on any thread; reports are produced on the player's thread,
// which holds no lock of the player while it produces.

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/recording/RecordingFormat.h"
#include "dovod/ErrorCode.h"
#include "dovod/IHardwareDevice.h"

namespace vorn::recording {

class ReplayBus;
class ReplayDevice;

class ReplayPlayer : public std::enable_shared_from_this<ReplayPlayer> {
 public:
  // A recorded outcome of a host call.
  struct Outcome {
    bool ok = true;
    dovod::ErrorCode code = dovod::ErrorCode::None;
    unsigned long system_error = 0;
  };

  // `scale` multiplies every recorded pause; it is in (0, 100].
  ReplayPlayer(Recording recording, double scale);
  ~ReplayPlayer();
  ReplayPlayer(const ReplayPlayer&) = delete;
  ReplayPlayer& operator=(const ReplayPlayer&) = delete;

  // Makes the devices and starts the thread; `bus` produces the arrivals and removals.
  void Start(const std::shared_ptr<ReplayBus>& bus);
  // Ends the thread; later calls of the host fail with `ErrorCode::NotAvailable` (72).
  void Stop();

  bool WantsCombiner() const { return combiner_; }
  // The software id the recorded host used; 0 when the recording does not say.
  int Swid() const { return swid_; }
  // The answer to the host's next device listing: the recorded one while there are, then the
  // devices present. Empty with LastError set for a recorded failure.
  std::vector<std::shared_ptr<dovod::IHardwareDevice>> List();
  // The recorded outcome of the device's next open, of its next write when `report` matches it,
  // of its next check after a timeout.
  Outcome Open(unsigned id, bool removed);
  Outcome Write(unsigned id, const dovod::Bytes& report);
  bool Verify(unsigned id, bool otherwise);
  // The library's next random number as recorded; the C library's once they run out.
  int Random();

  // How the replay went wrong; empty while it follows the recording.
  std::string Failure() const;

 private:
  struct DeviceQueue {
    std::vector<std::size_t> writes;  // indexes of the write events
    std::size_t next_write = 0;
    std::vector<Outcome> opens;
    std::size_t next_open = 0;
    std::vector<bool> verifies;
    std::size_t next_verify = 0;
  };

  void Run();
  void Perform(const RecordedEvent& event, const std::shared_ptr<ReplayBus>& bus);
  Outcome Diverge(std::string message);
  std::string Label(unsigned id) const;

  const std::vector<RecordedEvent> events_;
  const std::map<unsigned, DeviceAttributes> attributes_;
  const double scale_;
  bool combiner_ = false;
  int swid_ = 0;
  std::vector<std::size_t> lists_;   // indexes of the list events
  std::vector<Outcome> written_;     // per event index: the outcome of a write
  std::vector<int> randoms_;

  std::weak_ptr<ReplayBus> bus_;
  std::map<unsigned, std::shared_ptr<ReplayDevice>> devices_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> done_;  // per event index: the host has made this write or listing
  std::map<unsigned, DeviceQueue> queues_;
  std::vector<unsigned> present_;
  std::size_t next_list_ = 0;
  std::size_t next_random_ = 0;
  std::string failure_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vorn::recording
