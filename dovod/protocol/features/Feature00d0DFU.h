#pragma once

#include "dovod/IFeature00d0DFU.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature00d0DFU : public Feature, public IFeature00d0DFU, public Producer<IFeature00d0DFU::Report> {
 public:
  static constexpr int kId = 0x00D0;

  Feature00d0DFU(Byte index, std::weak_ptr<IDevice> device);

  bool DFUStart(const Bytes& packet, int* status, Bytes* reply) override;
  bool DFUSendPacket(int packetNumber, const Bytes& packet) override;
  bool DFURestart(Byte value) override;

  // The function that carries the packet numbered `number`: the number's remainder modulo 4.
  static int function_for_packet(unsigned number) { return static_cast<int>(number % 4); }

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;

 private:
  static constexpr const char* kTag = "Feature00d0DFU";
  static constexpr int kDfuStart = 4;
  static constexpr int kDfuRestart = 5;
  // Payload bytes 2 and 3 carry the packet number, byte 4 the status.
  static constexpr std::size_t kNumberedPayloadSize = 4;
  static constexpr std::size_t kStatusPayloadSize = 5;
  static constexpr std::size_t kStatusByte = 4;

  void produce_status(unsigned number, const Bytes& payload);
};

}  // namespace dovod
