#pragma once
// Feature 0x1815: what the device knows of the hosts it is paired with: their bus, name and
// operating system, and the order of its host slots.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, `ErrorCode::EmptyNameChunk` (29) when a chunk of a longer name comes back empty,
// the command engine's code otherwise.

#include <cstdint>
#include <string>

#include "dovod/Types.h"

namespace dovod {

class IFeature1815HostsInfos {
 public:
  struct HostInfo {
    bool paired = false;
    Byte bus = 0;                 // 0 none, 1 receiver, 2 Bluetooth, 3 Bluetooth LE, 4 USB
    Byte descriptor_pages = 0;    // pages of the host's descriptor (function 2)
    Byte name_length = 0;
    Byte name_max_length = 0;
  };
  struct OSVersion {
    Byte type = 0;                // 0 unknown, 1 Windows, 2 Linux, 3 macOS, 4 other
    Byte major = 0;
    Byte minor = 0;
    std::uint16_t build = 0;
  };

  virtual ~IFeature1815HostsInfos() = default;
  // Function 0: bit 0 of `capabilities` set when host names can be written.
  virtual bool GetFeatureInfos(Byte* capabilities, Byte* host_count, Byte* current_host) = 0;
  // Function 1.
  virtual bool GetHostInfos(Byte host, HostInfo* info) = 0;
  // Function 4: the host's name from `offset` on, as many bytes as one reply holds.
  virtual bool GetHostFriendlyName(Byte host, Byte offset, Bytes* chunk) = 0;
  // Function 7.
  virtual bool GetHostOSVersion(Byte host, OSVersion* version) = 0;
  // Function 2: one page (14 bytes) of the host's descriptor.
  virtual bool GetHostDescriptor(Byte host, Byte page, Bytes* descriptor) = 0;
  // Function 3: forgets the host's pairing.
  virtual bool DeleteHost(Byte host) = 0;
  // Function 5: writes part of the host's name at `offset`; `length` is the name's length after it.
  virtual bool SetHostFriendlyName(Byte host, Byte offset, const Bytes& chunk, Byte* length) = 0;
  // Function 6: moves the host to another slot.
  virtual bool MoveHost(Byte host, Byte slot) = 0;
  // Function 8.
  virtual bool SetHostOSVersion(Byte host, const OSVersion& version) = 0;
  // Functions 1, then 4 chunk by chunk: the host's whole name.
  virtual bool ReadHostFriendlyName(Byte host, std::string* name) = 0;
};

}  // namespace dovod
