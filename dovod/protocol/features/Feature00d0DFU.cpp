/*
 * Drives a DFU transfer. DFUStart sends the opening packet and returns its status byte, and
 * DFUSendPacket sends each data packet on a function chosen from the packet number. DFURestart
 * sends a single byte. Packet replies and feature reports both become onDfuStatus events through
 * produce_status, which passes on the packet number and the whole payload.
 */
#include "protocol/features/Feature00d0DFU.h"

#include "dovod/LastError.h"
#include "dovod/xLog.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(00d0, Feature00d0DFU)

Feature00d0DFU::Feature00d0DFU(Byte index, std::weak_ptr<IDevice> device) : Feature(kId, index, std::move(device)) {}

bool Feature00d0DFU::DFUStart(const Bytes& packet, int* status, Bytes* reply) {
  // A null status pointer fails before the packet is sent.
  if (!status) return false;
  Bytes payload;
  if (!sendFeatureCommand(kDfuStart, packet, payload, 0)) return false;
  // Without a status byte the caller could not tell success from failure.
  if (payload.size() < kStatusPayloadSize) {
    set_last_error(ErrorCode::CommandResponseTooShort);
    return false;
  }
  *status = payload[kStatusByte];
  // The full payload, status byte included, is moved out only after the status has been copied
  // from it.
  if (reply) *reply = std::move(payload);
  return true;
}

bool Feature00d0DFU::DFUSendPacket(int packetNumber, const Bytes& packet) {
  // Numbers are one-based: packetNumber 0 goes out as packet 1 on function 1, and packetNumber 3
  // as packet 4 on function 0. function_for_packet yields only 0 to 3, so data packets never use
  // the start function (4) or the restart function (5).
  const unsigned number = static_cast<unsigned>(packetNumber) + 1;
  xLog(kTag, LOG_INFO, "dovod::Feature00d0DFU::DFUSendPacket", "DFUSendPacket:Sending packet : 0x%04x", number);
  Bytes payload;
  if (!sendFeatureCommand(function_for_packet(number), packet, payload, 0)) return false;
  // Subscribers read the status at byte 4; a reply without it produces no event.
  if (payload.size() < kStatusPayloadSize) {
    set_last_error(ErrorCode::CommandResponseTooShort);
    return false;
  }
  produce_status(number, payload);
  return true;
}

bool Feature00d0DFU::DFURestart(Byte value) {
  Bytes reply;
  return sendFeatureCommand(kDfuRestart, {value}, reply, 0);
}

void Feature00d0DFU::onFeatureReport(int, const Bytes& payload) {
  // Only the four bytes up to the packet number are checked here, not the status byte. The
  // function argument is ignored, so reports of any function become status events.
  if (payload.size() < kNumberedPayloadSize) {
    set_last_error(ErrorCode::CommandResponseTooShort);
    return;
  }
  // Bytes 2 and 3 give the number high byte first, so 0x01 0x02 is packet 258.
  produce_status(static_cast<unsigned>(payload[2] << 8 | payload[3]), payload);
}

void Feature00d0DFU::produce_status(unsigned number, const Bytes& payload) {
  // The lambda captures payload by value, so each subscriber receives a copy that does not depend
  // on the caller's buffer.
  Producer<IFeature00d0DFU::Report>::produce(
      [number, payload](IFeature00d0DFU::Report* s) { s->onDfuStatus(number, payload); },
      "IFeature00d0DFU::Report::onDfuStatus");
}

}  // namespace dovod
