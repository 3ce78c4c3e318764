/*
 * Declares the crypto-identifier feature, which is both the public IFeature0021CryptoIdentifier
 * and the producer of its RegenDetect events.
 */
#pragma once

#include "dovod/IFeature0021CryptoIdentifier.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature0021CryptoIdentifier : public Feature,
                                    public IFeature0021CryptoIdentifier,
                                    public Producer<IFeature0021CryptoIdentifier::RegenDetect> {
 public:
  static constexpr int kId = 0x0021;

  Feature0021CryptoIdentifier(Byte index, std::weak_ptr<IDevice> device);

  bool GetIdentifier(Bytes* identifier) override;
  bool RegenerateIdentifier() override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;
  void onUnexpectedResponse(unsigned function, unsigned swid, const Bytes& payload) override;

 private:
  static constexpr int kGetIdentifier = 0;
  // It is unsigned so it compares directly with the unsigned function of onUnexpectedResponse,
  // while onFeatureReport casts it to int.
  static constexpr unsigned kRegenerateIdentifier = 2;

  // Shared by both notification hooks so that they emit one and the same onRegenerateIdentifier
  // event.
  void regenerated(unsigned swid);
};

}  // namespace dovod
