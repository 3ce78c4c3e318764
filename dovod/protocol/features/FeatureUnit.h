#pragma once
// What every feature unit defines, once at namespace dovod scope: the creator that the registry
// calls for its row of the catalogue, and for a logged row (DOVOD_FEATURE_UNIT) the constructor of
// its force-inclusion class and the unit's own force-inclusion object. An unlogged row's unit uses
// DOVOD_FEATURE_UNIT_UNLOGGED; mixing them up fails to compile or to link.

#include <atomic>
#include <memory>

#include "protocol/Feature.h"
#include "protocol/features/FeatureTable.h"

namespace dovod {

// Writes "Dovod: Feature<id_text> included" the first time `logged` is seen clear.
void log_feature_included(std::atomic<bool>& logged, const char* tag, const char* function, const char* id_text);

}  // namespace dovod

#define DOVOD_FEATURE_UNIT_UNLOGGED(text, cls)                                                           \
  std::shared_ptr<Feature> feature_catalogue::create_##cls(Byte index, std::weak_ptr<IDevice> device) { \
    return std::make_shared<cls>(index, std::move(device));                                             \
  }

#define DOVOD_FEATURE_UNIT(text, cls)                                                                      \
  DOVOD_FEATURE_UNIT_UNLOGGED(text, cls)                                                                   \
  IFeatureForceInclusion##text::IFeatureForceInclusion##text() {                                           \
    static std::atomic<bool> logged{false};                                                                \
    log_feature_included(logged, #cls, "dovod::IFeatureForceInclusion" #text "::IFeatureForceInclusion" #text, \
                         #text);                                                                           \
  }                                                                                                        \
  namespace {                                                                                              \
  const IFeatureForceInclusion##text force_inclusion_of_unit##text;                                        \
  }
