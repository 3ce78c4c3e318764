#pragma once
// Feature 0x8100: profiles kept in the device's own memory (resolutions, button assignments,
// macros), which it uses without this host: which profile is active, and reading and writing the
// memory that holds them, sector by sector.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise (a refused write comes back as the device's
// error reply).

#include <cstddef>
#include <cstdint>

#include "dovod/Types.h"

namespace dovod {

class IFeature8100OnboardProfiles {
 public:
  // A profile by the sector that holds it: memory 0 is writable, 1 the read-only profiles the
  // device left the factory with; page counts from 1. Its sector is memory × 256 + page.
  struct ProfileId {
    Byte memory = 0;
    Byte page = 0;
    std::uint16_t sector() const { return static_cast<std::uint16_t>(memory << 8 | page); }
    bool operator==(const ProfileId&) const = default;
  };

  struct Info {
    Byte memory_model = 0;
    Byte profile_format = 0;
    Byte macro_format = 0;
    Byte profile_count = 0;
    Byte read_only_profile_count = 0;
    Byte button_count = 0;
    Byte sector_count = 0;
    std::uint16_t sector_size = 0;  // bytes
  };

  // Bytes that ReadData gives and WriteData takes at most.
  static constexpr std::size_t kChunkSize = 16;

  class Report {
   public:
    virtual ~Report() = default;
    // The device switched to `profile` (its button, or a host); `resolution` is the index of the
    // profile's resolution now in use. Produced on the device's read thread.
    virtual void onProfileActivated(ProfileId profile, int resolution) {}
    // The active profile's resolution changed to the one at index `resolution`. Produced on the
    // device's read thread.
    virtual void onActiveProfileResolutionChanged(ProfileId profile, int resolution) {}
  };

  virtual ~IFeature8100OnboardProfiles() = default;
  // Function 0.
  virtual bool GetOnboardProfilesInfo(Info* info) = 0;
  // Function 1: true, the device uses its own profiles; false, the host drives it.
  virtual bool SetOnboardMode(bool onboard) = 0;
  // Function 2.
  virtual bool IsOnboardMode(bool* onboard) = 0;
  // Function 3.
  virtual bool SetActiveProfile(ProfileId profile) = 0;
  // Function 4.
  virtual bool GetActiveProfile(ProfileId* profile) = 0;
  // Function 5: 16 bytes of `sector` from `offset`.
  virtual bool ReadData(std::uint16_t sector, std::uint16_t offset, Bytes* data) = 0;
  // Function 6: opens a write of `length` bytes into `sector` at `offset`; WriteData carries them.
  virtual bool BeginWrite(std::uint16_t sector, std::uint16_t offset, std::uint16_t length) = 0;
  // Function 7: the next bytes (at most 16) of the write that BeginWrite opened.
  virtual bool WriteData(const Bytes& data) = 0;
  // Function 8: ends the write; the device refuses a write that did not receive all its bytes.
  virtual bool EndWrite() = 0;
  // Function 9: plays the macro stored in `sector` at `offset`.
  virtual bool ExecuteMacro(std::uint16_t sector, std::uint16_t offset) = 0;
  // Function 10: the CRC-16 (polynomial 0x1021, initial value 0xFFFF) of the whole sector.
  virtual bool GetCRC(std::uint16_t sector, std::uint16_t* crc) = 0;
  // Function 11: the index of the active profile's resolution in use.
  virtual bool GetActiveProfileResolution(Byte* resolution) = 0;
  // Function 12.
  virtual bool SetActiveProfileResolution(Byte resolution) = 0;
};

}  // namespace dovod
