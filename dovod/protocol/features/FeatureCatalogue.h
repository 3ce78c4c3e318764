#pragma once
// Include this in any unit that creates features (the device does): its force-inclusion objects,
// one per logged row of the catalogue, refer to every feature unit, so linking the static library brings
// each class in and logs its "included" line before the entry point runs.

#include "protocol/features/FeatureTable.h"

namespace dovod::feature_catalogue {
namespace {

#define DOVOD_FORCE_INCLUSION_OBJECT(text, cls, kind) DOVOD_FORCE_INCLUSION_OBJECT_##kind(text)
#define DOVOD_FORCE_INCLUSION_OBJECT_unlogged(text)
#define DOVOD_FORCE_INCLUSION_OBJECT_logged(text) const IFeatureForceInclusion##text force_inclusion_##text;
DOVOD_FEATURE_CATALOGUE(DOVOD_FORCE_INCLUSION_OBJECT)
#undef DOVOD_FORCE_INCLUSION_OBJECT
#undef DOVOD_FORCE_INCLUSION_OBJECT_unlogged
#undef DOVOD_FORCE_INCLUSION_OBJECT_logged

}  // namespace
}  // namespace dovod::feature_catalogue
