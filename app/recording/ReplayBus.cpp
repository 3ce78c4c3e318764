/*
 * Forwards each bus call to the ReplayPlayer the factory makes, which holds the bus only weakly,
 * so destroying the bus stops the playing.
 */
#include "app/recording/ReplayBus.h"

#include "app/recording/ReplayPlayer.h"

namespace vorn::recording {

std::shared_ptr<ReplayBus> ReplayBus::Create(Recording recording, double scale) {
  std::shared_ptr<ReplayBus> bus(new ReplayBus);
  bus->player_ = std::make_shared<ReplayPlayer>(std::move(recording), scale);
  // Start runs after `bus` is owned by a shared_ptr, because the player and its devices keep weak
  // references to it.
  bus->player_->Start(bus);
  return bus;
}

ReplayBus::~ReplayBus() { Stop(); }

std::vector<std::shared_ptr<dovod::IHardwareDevice>> ReplayBus::devices() { return player_->List(); }

bool ReplayBus::wants_combiner() { return player_->WantsCombiner(); }

void ReplayBus::Stop() { player_->Stop(); }

std::string ReplayBus::Failure() const { return player_->Failure(); }

int ReplayBus::Random() { return player_->Random(); }

int ReplayBus::Swid() const { return player_->Swid(); }

}  // namespace vorn::recording
