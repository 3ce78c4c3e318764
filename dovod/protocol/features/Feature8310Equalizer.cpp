/*
 * Implements the 0x8310 equalizer. It reads band info, band frequencies and gains, writes gains
 * and presets, and gets its version through OwnVersion. Gains are signed bytes on the wire:
 * reading reinterprets each byte, and writing copies each int8_t into a Byte.
 */
#include "protocol/features/Feature8310Equalizer.h"

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

// Reinterprets the byte as signed: 0xFD becomes -3.
std::int8_t Feature8310Equalizer::gain(const Bytes& b, std::size_t at) { return static_cast<std::int8_t>(b[at]); }

DOVOD_FEATURE_UNIT(8310, Feature8310Equalizer)

Feature8310Equalizer::Feature8310Equalizer(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

// The version comes from version_, asked through this feature.
int Feature8310Equalizer::feature_version() { return version_.get(*this); }

bool Feature8310Equalizer::getEQInfo(Byte* band_count, Byte* range_db, Byte* capabilities) {
  return shapes::read_value(*this, kGetEQInfo, {}, 3, [&](const Bytes& r) {
    if (band_count) *band_count = r[0];
    if (range_db) *range_db = r[1];
    if (capabilities) *capabilities = r[2];
  });
}

bool Feature8310Equalizer::getFrequencies(Byte first, std::vector<std::uint16_t>* frequencies) {
  // Sends the first band wanted. Because the reply echoes it in r[0], the count is read at
  // kFrequencyCountAt, and each frequency is two bytes, high byte first.
  return shapes::read_list(*this, kGetFrequencies, {first}, kFrequencyCountAt, 2, frequencies, shapes::be16);
}

bool Feature8310Equalizer::getEQSetting(std::vector<std::int8_t>* gains) {
  // The list is read from offset 0 with one signed byte per band.
  return shapes::read_list(*this, kGetEQSetting, {}, 0, 1, gains, gain);
}

bool Feature8310Equalizer::setEQSetting(const std::vector<std::int8_t>& gains, bool persist) {
  // The parameters start with the persist flag, then the gains through counted. Each gain's bits
  // pass unchanged, so -3 goes out as 0xFD.
  return shapes::write_value(*this, kSetEQSetting,
                             shapes::counted({static_cast<Byte>(persist ? 1 : 0)}, Bytes(gains.begin(), gains.end())));
}

bool Feature8310Equalizer::getPreset(Byte* preset) {
  return shapes::read_value(*this, kGetPreset, {}, 1, [&](const Bytes& r) {
    if (preset) *preset = r[0];
  });
}

bool Feature8310Equalizer::setPreset(Byte preset) { return shapes::write_value(*this, kSetPreset, {preset}); }

}  // namespace dovod
