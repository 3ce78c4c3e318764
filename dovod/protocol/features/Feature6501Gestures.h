/*
 * Declares the 0x6501 gesture feature with its request and notification function numbers, the
 * reply sizes its read helpers expect, and the point layout shared by four notifications. Request
 * numbers that onUnexpectedResponse compares against its unsigned function argument are declared
 * unsigned; the rest are int.
 */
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
  static constexpr const char* kTag = "Feature6501Gestures";
  static constexpr int kGetGestureInfo = 0;
  static constexpr int kIsEnabled = 1;
  static constexpr unsigned kEnable = 2;
  static constexpr int kIsDiverted = 3;
  static constexpr unsigned kDivert = 4;
  static constexpr int kGetSpec = 5;
  static constexpr int kParamDefault = 6;
  static constexpr int kGetParam = 7;
  static constexpr unsigned kSetParam = 8;
  static constexpr int kGetRawDescriptor = 9;
  static constexpr int kGetEnabledGestures = 10;
  static constexpr int kGetDivertedGestures = 11;
  static constexpr int kResetParam = 12;
  static constexpr int kResetAll = 13;
  static constexpr int kGetCapabilities = 14;
  static constexpr int kGetFingerCount = 15;
  // Replies about one gesture, parameter or spec echo it in r[0]; descriptor chunks echo their
  // offset in r[0..1].
  static constexpr std::size_t kFlagSize = 2;
  // The echoed parameter byte plus a 16-bit value.
  static constexpr std::size_t kParamSize = 3;
  // The echoed byte plus a 32-bit value, read as two 16-bit halves.
  static constexpr std::size_t kWordSize = 5;
  // Bytes cut from each descriptor chunk reply. The same number is passed to read_value as the
  // reply size.
  static constexpr std::size_t kChunkHeader = 2;

  // Notifications of diverted gestures.
  static constexpr int kGestureNotification = 0;
  // Functions 1 to 4 each carry a Point of kPointSize bytes.
  static constexpr int kTriggerXYNotification = 1;
  static constexpr int kFingerStartNotification = 2;
  static constexpr int kFingerProgressNotification = 3;
  static constexpr int kDxDyNotification = 4;
  // The subject byte plus two 16-bit coordinates.
  static constexpr std::size_t kPointSize = 5;

  // The first byte and two signed 16-bit values after it, as the point notifications carry them.
  struct Point {
    // The first payload byte, passed on as the callbacks' first argument.
    unsigned subject;
    int x;
    int y;
  };
  static Point point(const Bytes& b);
  // Combines the 16-bit reads at at and at + 2, high half first.
  static std::uint32_t be32(const Bytes& b, std::size_t at);

  // Reads the whole descriptor of `size` bytes through GetRawDescriptor.
  bool read_descriptor(std::size_t size, Bytes* descriptor);
  // Writes a host setting at once, logged under `operation`.
  bool SendReport(const char* operation, int function, const Bytes& params);
  // Shared by IsEnabled and IsDiverted; reads a two-byte reply.
  bool read_flag(int function, Byte gesture, bool* flag);
  // Shared by ParamDefault and GetParam.
  bool read_param(int function, Byte param, std::uint16_t* value);
  // Shared by GetEnabledGestures and GetDivertedGestures.
  bool read_mask(int function, Byte first, std::uint32_t* mask);
};

}  // namespace dovod
