/*
 * Declares the 0x4540 feature class with a single layout getter implementing IFeature4540KBLayout.
 */
#pragma once

#include "dovod/IFeature4540KBLayout.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature4540KBLayout : public Feature, public IFeature4540KBLayout {
 public:
  static constexpr int kId = 0x4540;

  Feature4540KBLayout(Byte index, std::weak_ptr<IDevice> device);

  bool GetKeyboardLayout(unsigned* layout) override;

 private:
  // Request function index for the layout read.
  static constexpr int kGetKeyboardLayout = 0;
  // The layout of a keyboard never changes.
  static constexpr int kCacheable = 1;
};

}  // namespace dovod
