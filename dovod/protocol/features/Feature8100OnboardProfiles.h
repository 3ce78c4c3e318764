#pragma once

#include "dovod/IFeature8100OnboardProfiles.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature8100OnboardProfiles : public Feature,
                                   public IFeature8100OnboardProfiles,
                                   public Producer<IFeature8100OnboardProfiles::Report> {
 public:
  static constexpr int kId = 0x8100;

  Feature8100OnboardProfiles(Byte index, std::weak_ptr<IDevice> device);

  bool GetOnboardProfilesInfo(Info* info) override;
  bool SetOnboardMode(bool onboard) override;
  bool IsOnboardMode(bool* onboard) override;
  bool SetActiveProfile(ProfileId profile) override;
  bool GetActiveProfile(ProfileId* profile) override;
  bool ReadData(std::uint16_t sector, std::uint16_t offset, Bytes* data) override;
  bool BeginWrite(std::uint16_t sector, std::uint16_t offset, std::uint16_t length) override;
  bool WriteData(const Bytes& data) override;
  bool EndWrite() override;
  bool ExecuteMacro(std::uint16_t sector, std::uint16_t offset) override;
  bool GetCRC(std::uint16_t sector, std::uint16_t* crc) override;
  bool GetActiveProfileResolution(Byte* resolution) override;
  bool SetActiveProfileResolution(Byte resolution) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;
};

}  // namespace dovod
