#pragma once
// A hardware bus played back from a recording (ReplayPlayer): the devices arrive and leave as
// recorded, and each write is answered with what the recording holds after it.
//
// Threads: as IHardwareBus; arrivals and removals are produced on the player's thread.

#include <memory>
#include <string>
#include <vector>

#include "app/recording/RecordingFormat.h"
#include "dovod/IHardwareBus.h"
#include "dovod/Producer.h"

namespace vorn::recording {

class ReplayPlayer;

class ReplayBus : public dovod::IHardwareBus,
                  public dovod::Producer<dovod::IHardwareBus::PlugUnplug>,
                  public std::enable_shared_from_this<ReplayBus> {
 public:
  // Starts playing at once; `scale` (in (0, 100]) multiplies every recorded pause.
  static std::shared_ptr<ReplayBus> Create(Recording recording, double scale);
  ~ReplayBus() override;

  std::vector<std::shared_ptr<dovod::IHardwareDevice>> devices() override;
  bool wants_combiner() override;

  // Ends the playing; the host's later calls fail.
  void Stop();
  // How the replay left the recording; empty while it follows it.
  std::string Failure() const;
  // The library's random numbers as the recording drew them.
  int Random();
  // The software id of the recorded host, for the replaying one; 0 when the recording has none.
  int Swid() const;

 private:
  ReplayBus() = default;

  std::shared_ptr<ReplayPlayer> player_;
};

}  // namespace vorn::recording
