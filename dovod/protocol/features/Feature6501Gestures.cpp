/*
 * Implements the 0x6501 gesture feature: numbered gestures can be enabled or diverted, numbered
 * parameters read, set and reset, and a descriptor read in chunks. Reads share read_value through
 * small helpers for the common reply shapes, in which r[0] echoes the requested item. Host
 * settings go through write_setting via SendReport. Diverted gestures arrive as notifications and
 * become GestureReport callbacks. Enable, divert and set-parameter replies that arrive unasked
 * become change events tagged with their swid.
 */
#include "protocol/features/Feature6501Gestures.h"

#include <string>

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

// Joins two 16-bit reads, high word first. For example, be16 values 0x0001 and 0x0002 give
// 0x00010002.
std::uint32_t Feature6501Gestures::be32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(shapes::be16(b, at)) << 16 | shapes::be16(b, at + 2);
}

// Takes the subject from b[0], x from b[1..2] and y from b[3..4]. Callers check that b holds
// kPointSize bytes first.
Feature6501Gestures::Point Feature6501Gestures::point(const Bytes& b) {
  return {b[0], shapes::be16s(b, 1), shapes::be16s(b, 3)};
}

DOVOD_FEATURE_UNIT(6501, Feature6501Gestures)

Feature6501Gestures::Feature6501Gestures(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature6501Gestures::GetGestureInfo(Byte* gesture_count, Byte* param_count, std::uint16_t* descriptor_size) {
  return shapes::read_value(*this, kGetGestureInfo, {}, 4, [&](const Bytes& r) {
    if (gesture_count) *gesture_count = r[0];
    if (param_count) *param_count = r[1];
    if (descriptor_size) *descriptor_size = shapes::be16(r, 2);
  });
}

// Reply: r[0] echoes the gesture, and a nonzero r[1] means the flag is set.
bool Feature6501Gestures::read_flag(int function, Byte gesture, bool* flag) {
  return shapes::read_value(*this, function, {gesture}, kFlagSize, [&](const Bytes& r) {
    if (flag) *flag = r[1] != 0;
  });
}

// Reply: r[0] echoes the parameter, and the 16-bit value sits at r[1..2].
bool Feature6501Gestures::read_param(int function, Byte param, std::uint16_t* value) {
  return shapes::read_value(*this, function, {param}, kParamSize, [&](const Bytes& r) {
    if (value) *value = shapes::be16(r, 1);
  });
}

// Reply: r[0] echoes first, and the 32-bit mask fills r[1..4].
bool Feature6501Gestures::read_mask(int function, Byte first, std::uint32_t* mask) {
  return shapes::read_value(*this, function, {first}, kWordSize, [&](const Bytes& r) {
    if (mask) *mask = be32(r, 1);
  });
}

// For example, operation "EnableNow" gives the name dovod::Feature6501Gestures::EnableNow. name
// stays alive for the whole write_setting call, which its c_str() pointer relies on.
bool Feature6501Gestures::SendReport(const char* operation, int function, const Bytes& params) {
  const std::string name = std::string("dovod::Feature6501Gestures::") + operation;
  return shapes::write_setting(*this, {kTag, name.c_str(), false}, function, params);
}

bool Feature6501Gestures::IsEnabled(Byte gesture, bool* enabled) { return read_flag(kIsEnabled, gesture, enabled); }

bool Feature6501Gestures::EnableNow(Byte gesture, bool enabled) {
  return SendReport("EnableNow", kEnable, {gesture, static_cast<Byte>(enabled ? 1 : 0)});
}

bool Feature6501Gestures::IsDiverted(Byte gesture, bool* diverted) {
  return read_flag(kIsDiverted, gesture, diverted);
}

bool Feature6501Gestures::DivertNow(Byte gesture, bool diverted) {
  return SendReport("DivertNow", kDivert, {gesture, static_cast<Byte>(diverted ? 1 : 0)});
}

bool Feature6501Gestures::GetSpec(Byte spec, std::uint32_t* value) {
  return shapes::read_value(*this, kGetSpec, {spec}, kWordSize, [&](const Bytes& r) {
    if (value) *value = be32(r, 1);
  });
}

bool Feature6501Gestures::ParamDefault(Byte param, std::uint16_t* value) {
  return read_param(kParamDefault, param, value);
}

bool Feature6501Gestures::GetParam(Byte param, std::uint16_t* value) { return read_param(kGetParam, param, value); }

bool Feature6501Gestures::SetParamNow(Byte param, std::uint16_t value) {
  // Sends three bytes: the parameter, then the high and low bytes of value. For example, value
  // 0x0102 is sent as param, 0x01, 0x02.
  return SendReport("SetParamNow", kSetParam, {param, shapes::hi(value), shapes::lo(value)});
}

// The offset is sent high byte first. The first kChunkHeader reply bytes echo the offset and are
// cut off, so chunk receives only descriptor data.
bool Feature6501Gestures::GetRawDescriptor(std::uint16_t offset, Bytes* chunk) {
  return shapes::read_value(*this, kGetRawDescriptor, {shapes::hi(offset), shapes::lo(offset)}, kChunkHeader,
                            [&](const Bytes& r) {
                              if (chunk) chunk->assign(r.begin() + kChunkHeader, r.end());
                            });
}

bool Feature6501Gestures::GetEnabledGestures(Byte first, std::uint32_t* mask) {
  return read_mask(kGetEnabledGestures, first, mask);
}

bool Feature6501Gestures::GetDivertedGestures(Byte first, std::uint32_t* mask) {
  return read_mask(kGetDivertedGestures, first, mask);
}

bool Feature6501Gestures::ResetParam(Byte param) { return shapes::write_value(*this, kResetParam, {param}); }

bool Feature6501Gestures::ResetAll() { return shapes::write_value(*this, kResetAll, {}); }

bool Feature6501Gestures::GetCapabilities(Byte* flags) {
  return shapes::read_value(*this, kGetCapabilities, {}, 1, [&](const Bytes& r) {
    if (flags) *flags = r[0];
  });
}

bool Feature6501Gestures::GetFingerCount(Byte* count) {
  return shapes::read_value(*this, kGetFingerCount, {}, 1, [&](const Bytes& r) {
    if (count) *count = r[0];
  });
}

// Each chunk request passes its offset through GetRawDescriptor, narrowed to the 16 bits the
// request field holds.
bool Feature6501Gestures::read_descriptor(std::size_t size, Bytes* descriptor) {
  return shapes::read_chunks(size, descriptor, [&](std::size_t offset, Bytes& chunk) {
    return GetRawDescriptor(static_cast<std::uint16_t>(offset), &chunk);
  });
}

// Takes two steps: GetGestureInfo supplies descriptor_size, then the chunks are read. If the info
// read fails, the method returns false and leaves descriptor untouched.
bool Feature6501Gestures::GetDescriptor(Bytes* descriptor) {
  std::uint16_t size = 0;
  if (!GetGestureInfo(nullptr, nullptr, &size)) return false;
  return read_descriptor(size, descriptor);
}

// Supported means the gesture index is below the reported count; for example, a count of 5 covers
// gestures 0 to 4. The method returns false only when the info read fails.
bool Feature6501Gestures::IsGestureSupported(Byte gesture, bool* supported) {
  Byte count = 0;
  if (!GetGestureInfo(&count, nullptr, nullptr)) return false;
  if (supported) *supported = gesture < count;
  return true;
}

void Feature6501Gestures::onFeatureReport(int function, const Bytes& payload) {
  using R = IFeature6501Gestures::GestureReport;
  switch (function) {
    case kGestureNotification: {
      // The gesture and phase bytes are both needed.
      if (payload.size() < 2) return;
      const unsigned gesture = payload[0], phase = payload[1];
      Producer<R>::produce([=](R* s) { s->OnGesture(gesture, phase); }, "Feature6501Gestures::GestureReport::OnGesture");
      return;
    }
    case kTriggerXYNotification:
    case kFingerStartNotification:
    case kFingerProgressNotification:
    case kDxDyNotification: {
      // All four point notifications share one 5-byte layout, which is parsed once and then
      // dispatched by function.
      if (payload.size() < kPointSize) return;
      const Point p = point(payload);
      if (function == kTriggerXYNotification) {
        Producer<R>::produce([=](R* s) { s->OnGestureTriggerXY(p.subject, p.x, p.y); },
                             "Feature6501Gestures::GestureReport::OnGestureTriggerXY");
      } else if (function == kFingerStartNotification) {
        Producer<R>::produce([=](R* s) { s->OnGestureFingerStart(p.subject, p.x, p.y); },
                             "Feature6501Gestures::GestureReport::OnGestureFingerStart");
      } else if (function == kFingerProgressNotification) {
        Producer<R>::produce([=](R* s) { s->OnGestureFingerProgress(p.subject, p.x, p.y); },
                             "Feature6501Gestures::GestureReport::OnGestureFingerProgress");
      } else {
        Producer<R>::produce([=](R* s) { s->OnGestureDxDy(p.subject, p.x, p.y); },
                             "Feature6501Gestures::GestureReport::OnGestureDxDy");
      }
      return;
    }
    // Any other function number is forwarded whole, with the payload copied into the callback, so
    // listeners still see it.
    default: {
      const unsigned f = static_cast<unsigned>(function);
      Producer<R>::produce([f, payload](R* s) { s->OnGestureUnknown(f, payload); },
                           "Feature6501Gestures::GestureReport::OnGestureUnknown");
    }
  }
}

// Only set-parameter, enable and divert replies become events. Their payloads have the same layout
// as the request parameters, so param and value, or gesture and flag, are read at the same
// offsets. Anything else, and any payload that is too short, is ignored.
void Feature6501Gestures::onUnexpectedResponse(unsigned function, unsigned swid, const Bytes& payload) {
  using R = IFeature6501Gestures::GestureReport;
  if (function == kSetParam && payload.size() >= kParamSize) {
    const unsigned param = payload[0], value = shapes::be16(payload, 1);
    Producer<R>::produce([=](R* s) { s->OnParamChange(swid, param, value); },
                         "Feature6501Gestures::GestureReport::OnParamChange");
  } else if ((function == kEnable || function == kDivert) && payload.size() >= kFlagSize) {
    const unsigned gesture = payload[0];
    const bool on = payload[1] != 0;
    if (function == kEnable) {
      Producer<R>::produce([=](R* s) { s->OnGestureEnabled(swid, gesture, on); },
                           "Feature6501Gestures::GestureReport::OnGestureEnabled");
    } else {
      Producer<R>::produce([=](R* s) { s->OnGestureDiverted(swid, gesture, on); },
                           "Feature6501Gestures::GestureReport::OnGestureDiverted");
    }
  }
}

}  // namespace dovod
