/*
 * Answers requests to the simulated mouse. `handle` drops requests shorter than four bytes and
 * passes the rest to `dispatch`. `dispatch` picks a per-feature method from the feature id found
 * at the request's index in `kMouseFeatures`. Each method reads or changes `state_` and returns
 * the reports to send. A request is appended to the state's journal unless its first reply carries
 * the error marker. Profile memory lives in `state_.sectors`, keyed by memory << 8 | page. A write
 * into it spans a begin, data and end request and waits in `write_` until the end. `power_loss`
 * resets the host's settings but keeps the sectors.
 */
#include "MouseModel.h"

#include <algorithm>

#include "Reports.h"

namespace sim {
namespace {

// Arrays with nothing to destroy, as the keyboard's: the mouse's thread may still answer while the
// process exits.
constexpr int kMouseFeatures[] = {kRoot,      kFeatureSet,     kFirmwareInfo, kDeviceName,    kConfigChange,
                                  kBattery,   kSpecialKeys,    kWirelessStatus, kHiResWheel,  kAdjustableDpi,
                                  kReportRate, kOnboardProfiles};

// Bits of a special-key reporting flags byte. A set request may carry one only where the control's
// own flags offer it.
constexpr Byte kDiverted = 0x01;
constexpr Byte kPersist = 0x02;
// Mask applied to a wheel-mode write, so only the low three bits are kept.
constexpr Byte kWheelModeBits = 0x07;
constexpr Byte kWheelHasRatchetSwitch = 0x04;
constexpr Byte kMemoryModel = 1;
constexpr Byte kProfileFormat = 3;
constexpr Byte kMacroFormat = 1;
constexpr Byte kReadOnlyMemory = 1;
constexpr Byte kBatteryLevels = 4;
// Bytes returned by one profile read, and the most bytes one data report of a profile write adds.
constexpr std::size_t kChunk = 16;

// Reads two request bytes as a big-endian value: bytes 0x03 0xE8 give 1000.
std::uint16_t be16_at(const Bytes& request, std::size_t at) {
  return static_cast<std::uint16_t>(request_byte(request, at) << 8 | request_byte(request, at + 1));
}

// Linear search of `kMouseControls`, giving nullptr for an id not listed. It checks both the
// control being set and its remap target.
const MouseControl* control_of(std::uint16_t id) {
  for (const MouseControl& c : kMouseControls) {
    if (c.control == id) return &c;
  }
  return nullptr;
}

// MSB-first CRC with polynomial 0x1021, starting at 0xFFFF and with no final xor. It runs over a
// whole sector for the checksum function.
std::uint16_t crc16(const Bytes& data) {
  std::uint16_t crc = 0xFFFF;
  for (Byte b : data) {
    crc ^= static_cast<std::uint16_t>(b << 8);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
  }
  return crc;
}

// The read-only profile's contents: a fixed pattern, so that a read shows where it came from.
Bytes factory_profile() {
  Bytes bytes(kMouseSectorSize);
  // Each byte is 0xA0 xor its index, cut to a byte: byte 0 is 0xA0 and byte 0x21 is 0x81.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<Byte>(0xA0 ^ i);
  return bytes;
}

}  // namespace

// Writable sectors get keys 1 to `kMouseWritableSectors` (memory 0). Read-only profiles get memory
// 1 in the high byte, so read-only page 2 is key 0x0102.
MouseModel::MouseModel(const MouseSetup& setup) : version_(setup.application) {
  // Erased flash reads as 0xFF.
  for (Byte page = 1; page <= kMouseWritableSectors; ++page) state_.sectors[page] = Bytes(kMouseSectorSize, 0xFF);
  for (Byte page = 1; page <= kMouseReadOnlyProfiles; ++page) {
    state_.sectors[static_cast<std::uint16_t>(kReadOnlyMemory << 8 | page)] = factory_profile();
  }
}

int MouseModel::index_of(int feature_id) const { return index_in(kMouseFeatures, feature_id); }

int MouseModel::feature_at(int index) const { return feature_in(kMouseFeatures, index); }

// Only the cookie and these settings go back to a fresh state's values. Other fields, the profile
// sectors, active profile and resolution, battery and journal among them, keep theirs.
void MouseModel::power_loss() {
  const MouseState fresh;
  state_.cookie = 0;
  state_.report_interval_ms = fresh.report_interval_ms;
  state_.dpi = fresh.dpi;
  state_.wheel_mode = fresh.wheel_mode;
  state_.reporting.clear();
  state_.onboard = fresh.onboard;
  // A profile write left open is dropped, so data sent after the loss finds no begin.
  write_.reset();
}

Bytes MouseModel::wireless_status(bool reconnect, bool powerswitch) const {
  // The middle payload byte is 1 while the cookie is 0, as it is after `power_loss`.
  return notification(static_cast<Byte>(index_of(kWirelessStatus)), 0,
                      {static_cast<Byte>(reconnect), static_cast<Byte>(state_.cookie == 0),
                       static_cast<Byte>(powerswitch)});
}

ModelResult MouseModel::handle(const Bytes& request) {
  // Too short to hold a feature index and function; the result has no reports and nothing is
  // journaled.
  if (request.size() < 4) return {};
  ModelResult result = dispatch(request);
  // Only the first reply is tested. An empty result counts as accepted and is journaled.
  const bool refused = !result.reports.empty() && result.reports.front()[2] == kErrorReplyMarker;
  if (!refused) {
    state_.journal.push_back({feature_at(feature_index_of(request)), function_of(request), software_id_of(request),
                              parameters_of(request)});
  }
  return result;
}

ModelResult MouseModel::dispatch(const Bytes& request) {
  // The request's feature index is mapped back to a feature id, and an id matching no case is
  // refused as an unknown feature index.
  switch (feature_at(feature_index_of(request))) {
    case kRoot:
      return root_answer(request, kMouseFeatures);
    case kFeatureSet:
      return feature_set_answer(request, kMouseFeatures);
    case kFirmwareInfo:
      return firmware_info(request);
    case kDeviceName:
      return device_name_answer(request, kMouseName, kDeviceTypeMouse);
    case kConfigChange:
      return config_change_answer(request, state_.cookie);
    case kBattery:
      return battery(request);
    case kSpecialKeys:
      return special_keys(request);
    case kHiResWheel:
      return wheel(request);
    case kAdjustableDpi:
      return dpi(request);
    case kReportRate:
      return report_rate(request);
    case kOnboardProfiles:
      return onboard_profiles(request);
    case kWirelessStatus:
      // Wireless status has an index so its notifications can name it, but it offers no function
      // to call.
      return error(request, kErrUnknownFunction);
    default:
      return error(request, kErrUnknownFeatureIndex);
  }
}

ModelResult MouseModel::firmware_info(const Bytes& request) const {
  switch (function_of(request)) {
    case 0:
      // One entity, the application; no unit id, and the product id the receiver announces.
      return answer(request, {1, 0, 0, 0, 0, 0x00, 0x01, high(kMouseWirelessPid), low(kMouseWirelessPid), 0, 0, 0, 0, 0});
    case 1:
      // Only entity 0, the application, exists.
      if (request_byte(request, 4) != 0) return error(request, kErrOutOfRange);
      return answer(request, firmware_entity(0, kMousePrefix, version_, true));
    default:
      return error(request, kErrUnknownFunction);
  }
}

ModelResult MouseModel::battery(const Bytes& request) const {
  switch (function_of(request)) {
    case 0:
      return answer(request, {state_.battery_level, state_.battery_next_level, 0});
    case 1:
      // Number of battery levels the mouse reports, `kBatteryLevels` (4).
      return answer(request, {kBatteryLevels, 0});
    default:
      return error(request, kErrUnknownFunction);
  }
}

ModelResult MouseModel::special_keys(const Bytes& request) {
  switch (function_of(request)) {
    case 0:
      // Function 0 gives the control count; function 1 lists one control per index below it.
      return answer(request, {static_cast<Byte>(kMouseControls.size())});
    case 1: {
      const std::size_t at = request_byte(request, 4);
      if (at >= kMouseControls.size()) return error(request, kErrOutOfRange);
      const MouseControl& c = kMouseControls[at];
      return answer(request, {high(c.control), low(c.control), high(c.task), low(c.task), c.flags});
    }
    case 2: {
      const std::uint16_t id = be16_at(request, 4);
      if (!control_of(id)) return error(request, kErrInvalidArgument);
      // A control never set reads as defaults: not diverted, not persisted, remap 0.
      const SpecialKeyReporting r = state_.reporting.count(id) ? state_.reporting.at(id) : SpecialKeyReporting{};
      const Byte flags = static_cast<Byte>((r.diverted ? kDiverted : 0) | (r.persist ? kPersist : 0));
      return answer(request, {high(id), low(id), flags, high(r.remap), low(r.remap)});
    }
    case 3: {
      const std::uint16_t id = be16_at(request, 4);
      const MouseControl* control = control_of(id);
      const Byte flags = request_byte(request, 6);
      // Remap sits at bytes 7 and 8, and 0 means no remap. For the check below: a control whose
      // flags hold only `kDiverted` (0x01), sent flags 0x03, gives 0x03 & ~0x01 & 0x03 = 0x02 and
      // is refused.
      const std::uint16_t remap = be16_at(request, 7);
      // Only a control that may be diverted (or whose diversion may persist) takes that flag, and
      // a control is remapped only onto another of the mouse's controls.
      if (!control || (flags & ~control->flags & (kDiverted | kPersist)) != 0 || (remap != 0 && !control_of(remap))) {
        return error(request, kErrInvalidArgument);
      }
      // Replaces any earlier entry and keeps only the diverted and persist bits. The answer echoes
      // the flags byte as it was sent.
      state_.reporting[id] = {(flags & kDiverted) != 0, (flags & kPersist) != 0, remap};
      return answer(request, {high(id), low(id), flags, high(remap), low(remap)});
    }
    default:
      return error(request, kErrUnknownFunction);
  }
}

ModelResult MouseModel::wheel(const Bytes& request) {
  switch (function_of(request)) {
    case 0:
      return answer(request, {kMouseWheelMultiplier, kWheelHasRatchetSwitch});
    case 1:
      return answer(request, {state_.wheel_mode});
    case 2:
      // Masked before storing: a request for 0x0D stores 0x05, and the answer shows the stored
      // mode.
      state_.wheel_mode = request_byte(request, 4) & kWheelModeBits;
      return answer(request, {state_.wheel_mode, kMouseWheelMultiplier, kMouseRatchetsPerTurn});
    case 3:
      return answer(request, {static_cast<Byte>(state_.ratchet ? 1 : 0)});
    default:
      return error(request, kErrUnknownFunction);
  }
}

ModelResult MouseModel::dpi(const Bytes& request) {
  const int function = function_of(request);
  // One sensor; functions 1 to 4 then accept only sensor 0.
  if (function == 0) return answer(request, {1});
  if (function > 4) return error(request, kErrUnknownFunction);
  const Byte sensor = request_byte(request, 4);
  if (sensor != 0) return error(request, kErrOutOfRange);
  switch (function) {
    case 1: {
      // Layout is sensor, count, then each value big-endian: 1600 adds 0x06 0x40.
      Bytes list = {sensor, static_cast<Byte>(kMouseDpis.size())};
      for (std::uint16_t d : kMouseDpis) list.insert(list.end(), {high(d), low(d)});
      return answer(request, list);
    }
    case 2:
      return answer(request, {sensor, high(state_.dpi), low(state_.dpi)});
    case 3:
      return answer(request, {sensor, high(kMouseDefaultDpi), low(kMouseDefaultDpi)});
    default: {
      // With functions 0 to 3 handled and anything over 4 refused, this branch serves 4. The value
      // at bytes 5 and 6 must equal one of `kMouseDpis`.
      const std::uint16_t wanted = be16_at(request, 5);
      if (std::find(kMouseDpis.begin(), kMouseDpis.end(), wanted) == kMouseDpis.end()) {
        return error(request, kErrInvalidArgument);
      }
      state_.dpi = wanted;
      return answer(request, {sensor, high(wanted), low(wanted)});
    }
  }
}

ModelResult MouseModel::report_rate(const Bytes& request) {
  switch (function_of(request)) {
    case 0:
      // A bit mask in which bit n-1 set means an interval of n ms is offered.
      return answer(request, {kMouseReportIntervals});
    case 1:
      return answer(request, {state_.report_interval_ms});
    case 2: {
      const Byte interval = request_byte(request, 4);
      // Interval 4 tests bit 3 (0x08) of the mask. Values outside 1 to 8 are refused before the
      // shift is used.
      if (interval < 1 || interval > 8 || (kMouseReportIntervals & (1 << (interval - 1))) == 0) {
        return error(request, kErrInvalidArgument);
      }
      state_.report_interval_ms = interval;
      return answer(request, {interval});
    }
    default:
      return error(request, kErrUnknownFunction);
  }
}

bool MouseModel::is_profile(Byte memory, Byte page) const {
  // Memory 0 holds the writable profiles at pages 1 to `kMouseWritableProfiles`, memory 1 the
  // read-only ones. Any other memory is refused.
  if (memory == 0) return page >= 1 && page <= kMouseWritableProfiles;
  return memory == kReadOnlyMemory && page >= 1 && page <= kMouseReadOnlyProfiles;
}

ModelResult MouseModel::onboard_profiles(const Bytes& request) {
  switch (function_of(request)) {
    case 0:
      return answer(request, {kMemoryModel, kProfileFormat, kMacroFormat, kMouseWritableProfiles, kMouseReadOnlyProfiles,
                              kMouseButtons, kMouseWritableSectors, high(kMouseSectorSize), low(kMouseSectorSize)});
    case 1:
      // Any nonzero byte turns onboard mode on.
      state_.onboard = request_byte(request, 4) != 0;
      return answer(request, {});
    case 2:
      return answer(request, {static_cast<Byte>(state_.onboard ? 1 : 0)});
    case 3: {
      const Byte memory = request_byte(request, 4);
      const Byte page = request_byte(request, 5);
      // Only a profile page can become active, even where more sectors exist than profiles.
      if (!is_profile(memory, page)) return error(request, kErrInvalidArgument);
      state_.active_memory = memory;
      state_.active_page = page;
      return answer(request, {});
    }
    case 4:
      return answer(request, {state_.active_memory, state_.active_page});
    case 5: {
      // Sector key from bytes 4 and 5 (memory, page), offset from bytes 6 and 7.
      const auto sector = state_.sectors.find(be16_at(request, 4));
      const std::uint16_t offset = be16_at(request, 6);
      if (sector == state_.sectors.end()) return error(request, kErrInvalidArgument);
      // A read is always a full 16 bytes, so the last allowed offset is the sector size minus 16;
      // no partial read is returned.
      if (offset + kChunk > kMouseSectorSize) return error(request, kErrOutOfRange);
      return answer(request, Bytes(sector->second.begin() + offset, sector->second.begin() + offset + kChunk));
    }
    case 6:
    case 7:
    case 8:
      return profile_write(request);
    case 9: {
      // Only checks that the sector exists; nothing changes.
      if (!state_.sectors.count(be16_at(request, 4))) return error(request, kErrInvalidArgument);
      return answer(request, {});
    }
    case 10: {
      const auto sector = state_.sectors.find(be16_at(request, 4));
      if (sector == state_.sectors.end()) return error(request, kErrInvalidArgument);
      // Covers the whole sector, erased 0xFF bytes included.
      const std::uint16_t crc = crc16(sector->second);
      return answer(request, {high(crc), low(crc)});
    }
    case 11:
      return answer(request, {state_.active_resolution});
    case 12: {
      const Byte resolution = request_byte(request, 4);
      // Index must lie below `kMouseProfileResolutions`.
      if (resolution >= kMouseProfileResolutions) return error(request, kErrOutOfRange);
      state_.active_resolution = resolution;
      return answer(request, {});
    }
    default:
      return error(request, kErrUnknownFunction);
  }
}

// Begin, data and end of a write into profile memory. The bytes land in the sector only when the
// write ends complete; a refused step drops the whole write.
ModelResult MouseModel::profile_write(const Bytes& request) {
  const int function = function_of(request);
  if (function == 6) {
    const std::uint16_t sector = be16_at(request, 4);
    const std::uint16_t offset = be16_at(request, 6);
    const std::uint16_t length = be16_at(request, 8);
    // Cleared before any check, so a new begin discards an unfinished write and a refused begin
    // leaves nothing open.
    write_.reset();
    // A nonzero high byte names memory 1, which is read-only and refused, as are keys with no
    // sector.
    if (sector >> 8 != 0 || !state_.sectors.count(sector)) return error(request, kErrInvalidArgument);
    // The span offset to offset + length must lie inside the sector.
    if (length == 0 || offset + length > kMouseSectorSize) return error(request, kErrOutOfRange);
    write_ = OpenWrite{sector, offset, length, {}};
    return answer(request, {});
  }
  // Data or an end with no open write is refused.
  if (!write_) return error(request, kErrInvalidArgument);
  if (function == 7) {
    // A report carries 16 bytes; past the announced length they are the report's padding.
    const Bytes data = parameters_of(request);
    // For length 40, reports take 16, 16, then 8 bytes. A fourth report finds 0 wanted, is refused
    // and drops the write.
    const std::size_t wanted = std::min<std::size_t>(kChunk, write_->length - write_->received.size());
    if (wanted == 0) {
      write_.reset();
      return error(request, kErrOutOfRange);
    }
    write_->received.insert(write_->received.end(), data.begin(),
                            data.begin() + static_cast<std::ptrdiff_t>(std::min(wanted, data.size())));
    // A report shorter than the bytes still wanted is padded with zeros up to that count.
    write_->received.resize(write_->received.size() + (wanted - std::min(wanted, data.size())), 0);
    return answer(request, {});
  }
  // The write is copied out and closed before checking, so an end always closes it, whether or not
  // it succeeds.
  const OpenWrite done = *write_;
  write_.reset();
  // An end before every announced byte arrived is refused, and the sector stays as it was.
  if (done.received.size() != done.length) return error(request, kErrInvalidArgument);
  // The key was checked at begin and sectors are never removed, so the lookup finds the existing
  // sector.
  std::copy(done.received.begin(), done.received.end(), state_.sectors[done.sector].begin() + done.offset);
  return answer(request, {});
}

}  // namespace sim
