/*
 * Wraps nine LED functions, one request each: LED count, per-LED info and state, software control,
 * and non-volatile config. Per-LED calls pass the LED index as their only parameter and decode
 * from r[1], leaving the echoed index unread. Reads go through shapes::read_value or read_list
 * with the byte count their decoder needs. Writes go through shapes::write_value and return its
 * result.
 */
#include "protocol/features/Feature1300LEDControl.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(1300, Feature1300LEDControl)

Feature1300LEDControl::Feature1300LEDControl(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature1300LEDControl::GetLEDCount(Byte* count) {
  return shapes::read_value(*this, kGetLEDCount, {}, 1, [&](const Bytes& r) {
    if (count) *count = r[0];
  });
}

bool Feature1300LEDControl::GetLEDInfo(Byte led, LEDInfo* info) {
  return shapes::read_value(*this, kGetLEDInfo, {led}, kInfoSize, [&](const Bytes& r) {
    // r[1] and r[2] are read, then the 16-bit field at bytes 3 and 4, which is why kInfoSize is 5.
    if (info) *info = {r[1], r[2], shapes::be16(r, 3)};
  });
}

bool Feature1300LEDControl::HasSWControl(bool* software) {
  return shapes::read_value(*this, kHasSWControl, {}, 1, [&](const Bytes& r) {
    // Only bit 0 is read, so 0xFE still means no software control.
    if (software) *software = (r[0] & 0x01) != 0;
  });
}

bool Feature1300LEDControl::SetSWControl(bool software) {
  // The flag is sent as exactly 1 or 0.
  return shapes::write_value(*this, kSetSWControl, {static_cast<Byte>(software ? 1 : 0)});
}

bool Feature1300LEDControl::GetLEDState(Byte led, LEDState* state) {
  return shapes::read_value(*this, kGetLEDState, {led}, kStateSize, [&](const Bytes& r) {
    // The mode is at r[1], and the period comes from be16 at bytes 2 and 3.
    if (state) *state = {r[1], shapes::be16(r, 2)};
  });
}

bool Feature1300LEDControl::GetLEDStateAdditionalInfo(Byte led, Bytes* info) {
  // The count sits at byte 1, after the echoed LED, with one byte per entry.
  return shapes::read_list(*this, kGetLEDStateAdditionalInfo, {led}, kAdditionalCountAt, 1, info, shapes::byte_at);
}

bool Feature1300LEDControl::SetLEDState(Byte led, const LEDState& state) {
  // Laid out like the GetLEDState reply: the LED, the mode, then the period split by shapes::hi
  // and shapes::lo in that order.
  return shapes::write_value(*this, kSetLEDState, {led, state.mode, shapes::hi(state.period), shapes::lo(state.period)});
}

bool Feature1300LEDControl::GetNvConfig(Byte* flags) {
  return shapes::read_value(*this, kGetNvConfig, {}, 1, [&](const Bytes& r) {
    if (flags) *flags = r[0];
  });
}

bool Feature1300LEDControl::SetNvConfig(Byte flags) { return shapes::write_value(*this, kSetNvConfig, {flags}); }

}  // namespace dovod
