/*
 * Declares the 0x8100 onboard profiles feature. It serves the IFeature8100OnboardProfiles calls
 * over Feature's command channel and, as a Producer of the interface's Report, passes on
 * profile-activated and resolution-changed reports. Two static helpers do the byte packing that
 * several calls share.
 */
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

 private:
  static constexpr int kGetOnboardProfilesInfo = 0;
  static constexpr int kSetOnboardMode = 1;
  static constexpr int kIsOnboardMode = 2;
  static constexpr int kSetActiveProfile = 3;
  static constexpr int kGetActiveProfile = 4;
  static constexpr int kReadData = 5;
  static constexpr int kBeginWrite = 6;
  static constexpr int kWriteData = 7;
  static constexpr int kEndWrite = 8;
  static constexpr int kExecuteMacro = 9;
  static constexpr int kGetCRC = 10;
  static constexpr int kGetActiveProfileResolution = 11;
  static constexpr int kSetActiveProfileResolution = 12;
  // Report numbers are separate from command numbers, so 0 and 1 here do not clash with
  // kGetOnboardProfilesInfo and kSetOnboardMode.
  static constexpr int kProfileActivatedNotification = 0;
  static constexpr int kResolutionChangedNotification = 1;
  // Reply length for GetOnboardProfilesInfo: seven single bytes plus one 16-bit field.
  static constexpr std::size_t kInfoSize = 9;
  // The profile (2 bytes) and the index of its resolution in use.
  static constexpr std::size_t kNotificationSize = 3;

  // b must hold at least at + 2 bytes; the callers check the length first.
  static ProfileId profile_at(const Bytes& b, std::size_t at);
  // Packs both values into four bytes, high byte first. This is the parameter prefix for ReadData
  // and ExecuteMacro.
  static Bytes sector_and_offset(std::uint16_t sector, std::uint16_t offset);
};

}  // namespace dovod
