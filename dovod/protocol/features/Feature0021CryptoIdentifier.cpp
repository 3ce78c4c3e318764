/*
 * Reads a device-held identifier as a counted list of single bytes and asks the device to
 * regenerate it. RegenDetect subscribers hear of a regeneration from two sources: a feature report
 * for function 2 and an unexpected response for function 2. Both sources go through regenerated(),
 * so they produce the same event.
 */
#include "protocol/features/Feature0021CryptoIdentifier.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

DOVOD_FEATURE_UNIT(0021, Feature0021CryptoIdentifier)

Feature0021CryptoIdentifier::Feature0021CryptoIdentifier(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature0021CryptoIdentifier::GetIdentifier(Bytes* identifier) {
  // Never from the reply cache: another program may have the identifier generated anew.
  return shapes::read_list(*this, kGetIdentifier, {}, 0, 1, identifier,
                           [](const Bytes& r, std::size_t at) { return r[at]; });
}

bool Feature0021CryptoIdentifier::RegenerateIdentifier() {
  // Sends function 2 with no parameters; this call produces no event itself.
  return shapes::write_value(*this, kRegenerateIdentifier, {});
}

void Feature0021CryptoIdentifier::onFeatureReport(int function, const Bytes&) {
  // A report carries no swid, so 0 is passed in its place.
  if (function == static_cast<int>(kRegenerateIdentifier)) regenerated(0);
}

void Feature0021CryptoIdentifier::onUnexpectedResponse(unsigned function, unsigned swid, const Bytes&) {
  // Here the swid of the response is passed on as received.
  if (function == kRegenerateIdentifier) regenerated(swid);
}

void Feature0021CryptoIdentifier::regenerated(unsigned swid) {
  Producer<IFeature0021CryptoIdentifier::RegenDetect>::produce(
      [swid](IFeature0021CryptoIdentifier::RegenDetect* s) { s->onRegenerateIdentifier(swid); },
      "Feature0021CryptoIdentifier::RegenDetect::onRegenerateIdentifier");
}

}  // namespace dovod
