#pragma once

#include "dovod/IFeature6501Gestures.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature6501Gestures : public Feature,
                            public IFeature6501Gestures,
                            public Producer<IFeature6501Gestures::GestureReport> {
 public:
  static constexpr int kId = 0x6501;

  Feature6501Gestures(Byte index, std::weak_ptr<IDevice> device);

  bool GetGestureInfo(Byte* gesture_count, Byte* param_count, std::uint16_t* descriptor_size) override;
  bool IsEnabled(Byte gesture, bool* enabled) override;
  bool EnableNow(Byte gesture, bool enabled) override;
  bool IsDiverted(Byte gesture, bool* diverted) override;
  bool DivertNow(Byte gesture, bool diverted) override;
  bool GetSpec(Byte spec, std::uint32_t* value) override;
  bool ParamDefault(Byte param, std::uint16_t* value) override;
  bool GetParam(Byte param, std::uint16_t* value) override;
  bool SetParamNow(Byte param, std::uint16_t value) override;
  bool GetRawDescriptor(std::uint16_t offset, Bytes* chunk) override;
  bool GetEnabledGestures(Byte first, std::uint32_t* mask) override;
  bool GetDivertedGestures(Byte first, std::uint32_t* mask) override;
  bool ResetParam(Byte param) override;
  bool ResetAll() override;
  bool GetCapabilities(Byte* flags) override;
  bool GetFingerCount(Byte* count) override;
  bool GetDescriptor(Bytes* descriptor) override;
  bool IsGestureSupported(Byte gesture, bool* supported) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;
  void onUnexpectedResponse(unsigned function, unsigned swid, const Bytes& payload) override;

 private:
  // Reads the whole descriptor of `size` bytes through GetRawDescriptor.
  bool read_descriptor(std::size_t size, Bytes* descriptor);
  // Writes a host setting at once, logged under `operation`.
  bool SendReport(const char* operation, int function, const Bytes& params);
  bool read_flag(int function, Byte gesture, bool* flag);
  bool read_param(int function, Byte param, std::uint16_t* value);
  bool read_mask(int function, Byte first, std::uint32_t* mask);
};

}  // namespace dovod
