/*
 * Wraps the host-pairing feature 0x1815 as one request per function: each method sends its
 * function id and parameters through shapes::read_value or shapes::write_value, then unpacks the
 * reply bytes into the caller's outputs. Outputs are pointers, and a null one is skipped, so a
 * caller can run a query only for its success flag. Replies about a single host start with the
 * host echo, which is why host fields are read from r[1] on. ReadHostFriendlyName chains two
 * calls: GetHostInfos for the name length, then GetHostFriendlyName chunk by chunk.
 */
#include "protocol/features/Feature1815HostsInfos.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

// Drops the two echo bytes, so a 16-byte reply yields a 14-byte chunk.
Bytes Feature1815HostsInfos::chunk_after_header(const Bytes& r) { return Bytes(r.begin() + kChunkHeader, r.end()); }

DOVOD_FEATURE_UNIT_UNLOGGED(1815, Feature1815HostsInfos)

Feature1815HostsInfos::Feature1815HostsInfos(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature1815HostsInfos::GetFeatureInfos(Byte* capabilities, Byte* host_count, Byte* current_host) {
  // The size passed, 3, is the highest index the callback reads plus one.
  return shapes::read_value(*this, kGetFeatureInfos, {}, 3, [&](const Bytes& r) {
    if (capabilities) *capabilities = r[0];
    if (host_count) *host_count = r[1];
    if (current_host) *current_host = r[2];
  });
}

bool Feature1815HostsInfos::GetHostInfos(Byte host, HostInfo* info) {
  return shapes::read_value(*this, kGetHostInfos, {host}, kHostInfoSize, [&](const Bytes& r) {
    // r[0] is the echoed host and is skipped. The nonzero test turns r[1] into a flag, and r[2] to
    // r[5] fill the remaining fields in declaration order.
    if (info) *info = {r[1] != 0, r[2], r[3], r[4], r[5]};
  });
}

bool Feature1815HostsInfos::GetHostFriendlyName(Byte host, Byte offset, Bytes* chunk) {
  return shapes::read_value(*this, kGetHostFriendlyName, {host, offset}, kChunkHeader, [&](const Bytes& r) {
    if (chunk) *chunk = chunk_after_header(r);
  });
}

bool Feature1815HostsInfos::GetHostOSVersion(Byte host, OSVersion* version) {
  return shapes::read_value(*this, kGetHostOSVersion, {host}, kOSVersionSize, [&](const Bytes& r) {
    // The build is two big-endian bytes at r[4] and r[5], the same layout SetHostOSVersion writes.
    if (version) *version = {r[1], r[2], r[3], shapes::be16(r, 4)};
  });
}

bool Feature1815HostsInfos::GetHostDescriptor(Byte host, Byte page, Bytes* descriptor) {
  return shapes::read_value(*this, kGetHostDescriptor, {host, page}, kChunkHeader, [&](const Bytes& r) {
    if (descriptor) *descriptor = chunk_after_header(r);
  });
}

bool Feature1815HostsInfos::DeleteHost(Byte host) { return shapes::write_value(*this, kDeleteHost, {host}); }

bool Feature1815HostsInfos::SetHostFriendlyName(Byte host, Byte offset, const Bytes& chunk, Byte* length) {
  Bytes params{host, offset};
  params.insert(params.end(), chunk.begin(), chunk.end());
  // The request is host, then offset, then the appended chunk bytes. Only r[1] of the reply is
  // used, and it is copied into length.
  return shapes::read_value(*this, kSetHostFriendlyName, params, 2, [&](const Bytes& r) {
    if (length) *length = r[1];
  });
}

bool Feature1815HostsInfos::MoveHost(Byte host, Byte slot) { return shapes::write_value(*this, kMoveHost, {host, slot}); }

bool Feature1815HostsInfos::SetHostOSVersion(Byte host, const OSVersion& version) {
  // The build is split high byte first, so 0x1234 goes out as 0x12, 0x34 after type, major and
  // minor.
  return shapes::write_value(*this, kSetHostOSVersion,
                             {host, version.type, version.major, version.minor, shapes::hi(version.build),
                              shapes::lo(version.build)});
}

bool Feature1815HostsInfos::ReadHostFriendlyName(Byte host, std::string* name) {
  HostInfo info;
  // The name length comes from the host record, so a failed record read fails the whole name read
  // before any chunk is requested.
  if (!GetHostInfos(host, &info)) return false;
  return shapes::read_chunks(info.name_length, name, [&](std::size_t offset, Bytes& chunk) {
    // Offsets are narrowed to Byte, so only the first 256 positions of the name can be addressed.
    return GetHostFriendlyName(host, static_cast<Byte>(offset), &chunk);
  });
}

}  // namespace dovod
