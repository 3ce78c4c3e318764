/*
 * Implements the 0x8100 onboard profiles calls, each as one command. Getters unpack a fixed number
 * of reply bytes, and setters send packed arguments through write_value. 16-bit sectors, offsets,
 * lengths and the CRC travel high byte first, using the shapes hi, lo and be16 helpers.
 * BeginWrite, WriteData and EndWrite each send one command and keep no state here, so the caller
 * owns the order of a write. Profile and resolution reports go to Report listeners.
 */
#include "protocol/features/Feature8100OnboardProfiles.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

IFeature8100OnboardProfiles::ProfileId Feature8100OnboardProfiles::profile_at(const Bytes& b, std::size_t at) {
  // A profile is two bytes, memory then page, the same order SetActiveProfile sends.
  return {b[at], b[at + 1]};
}

Bytes Feature8100OnboardProfiles::sector_and_offset(std::uint16_t sector, std::uint16_t offset) {
  // Example: sector 0x0102 and offset 0x0010 give {0x01, 0x02, 0x00, 0x10}.
  return {shapes::hi(sector), shapes::lo(sector), shapes::hi(offset), shapes::lo(offset)};
}

DOVOD_FEATURE_UNIT(8100, Feature8100OnboardProfiles)

Feature8100OnboardProfiles::Feature8100OnboardProfiles(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature8100OnboardProfiles::GetOnboardProfilesInfo(Info* info) {
  return shapes::read_value(*this, kGetOnboardProfilesInfo, {}, kInfoSize, [&](const Bytes& r) {
    // kInfoSize is 9: seven single bytes in r[0] to r[6], then a 16-bit value built from r[7] and
    // r[8].
    if (info) *info = {r[0], r[1], r[2], r[3], r[4], r[5], r[6], shapes::be16(r, 7)};
  });
}

bool Feature8100OnboardProfiles::SetOnboardMode(bool onboard) {
  return shapes::write_value(*this, kSetOnboardMode, {static_cast<Byte>(onboard ? 1 : 0)});
}

bool Feature8100OnboardProfiles::IsOnboardMode(bool* onboard) {
  return shapes::read_value(*this, kIsOnboardMode, {}, 1, [&](const Bytes& r) {
    if (onboard) *onboard = r[0] != 0;
  });
}

bool Feature8100OnboardProfiles::SetActiveProfile(ProfileId profile) {
  return shapes::write_value(*this, kSetActiveProfile, {profile.memory, profile.page});
}

bool Feature8100OnboardProfiles::GetActiveProfile(ProfileId* profile) {
  return shapes::read_value(*this, kGetActiveProfile, {}, 2, [&](const Bytes& r) {
    if (profile) *profile = profile_at(r, 0);
  });
}

bool Feature8100OnboardProfiles::ReadData(std::uint16_t sector, std::uint16_t offset, Bytes* data) {
  return shapes::read_value(*this, kReadData, sector_and_offset(sector, offset), kChunkSize, [&](const Bytes& r) {
    // Copies exactly kChunkSize bytes and drops any longer tail. The same kChunkSize is passed as
    // the reply length, which keeps r.begin() + kChunkSize within the reply.
    if (data) data->assign(r.begin(), r.begin() + kChunkSize);
  });
}

bool Feature8100OnboardProfiles::BeginWrite(std::uint16_t sector, std::uint16_t offset, std::uint16_t length) {
  // Six parameter bytes: sector, offset and length, each high byte first.
  return shapes::write_value(*this, kBeginWrite,
                             {shapes::hi(sector), shapes::lo(sector), shapes::hi(offset), shapes::lo(offset),
                              shapes::hi(length), shapes::lo(length)});
}

// The caller's bytes go out as they are, with no count or address; the address is sent only with
// BeginWrite.
bool Feature8100OnboardProfiles::WriteData(const Bytes& data) { return shapes::write_value(*this, kWriteData, data); }

bool Feature8100OnboardProfiles::EndWrite() { return shapes::write_value(*this, kEndWrite, {}); }

bool Feature8100OnboardProfiles::ExecuteMacro(std::uint16_t sector, std::uint16_t offset) {
  return shapes::write_value(*this, kExecuteMacro, sector_and_offset(sector, offset));
}

bool Feature8100OnboardProfiles::GetCRC(std::uint16_t sector, std::uint16_t* crc) {
  // Only the sector is sent. The 2-byte reply is the CRC, high byte first.
  return shapes::read_value(*this, kGetCRC, {shapes::hi(sector), shapes::lo(sector)}, 2, [&](const Bytes& r) {
    if (crc) *crc = shapes::be16(r, 0);
  });
}

bool Feature8100OnboardProfiles::GetActiveProfileResolution(Byte* resolution) {
  return shapes::read_value(*this, kGetActiveProfileResolution, {}, 1, [&](const Bytes& r) {
    if (resolution) *resolution = r[0];
  });
}

bool Feature8100OnboardProfiles::SetActiveProfileResolution(Byte resolution) {
  return shapes::write_value(*this, kSetActiveProfileResolution, {resolution});
}

void Feature8100OnboardProfiles::onFeatureReport(int function, const Bytes& payload) {
  // A payload under three bytes is dropped for every report number, before any byte is read.
  if (payload.size() < kNotificationSize) return;
  const ProfileId profile = profile_at(payload, 0);
  const int resolution = payload[2];
  // Report numbers 0 and 1 share one layout and differ only in which listener method receives it.
  // Any other number is ignored after decoding.
  if (function == kProfileActivatedNotification) {
    Producer<IFeature8100OnboardProfiles::Report>::produce(
        [=](IFeature8100OnboardProfiles::Report* s) { s->onProfileActivated(profile, resolution); },
        "Feature8100OnboardProfiles::Report::onProfileActivated");
  } else if (function == kResolutionChangedNotification) {
    Producer<IFeature8100OnboardProfiles::Report>::produce(
        [=](IFeature8100OnboardProfiles::Report* s) { s->onActiveProfileResolutionChanged(profile, resolution); },
        "Feature8100OnboardProfiles::Report::onActiveProfileResolutionChanged");
  }
}

}  // namespace dovod
