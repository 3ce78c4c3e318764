/*
 * Reads the slot count and the list of attached pieces, and forwards each attachment change
 * notification to Report listeners as a full decoded list. IsAttached has no command of its own
 * and is answered from GetAttachments.
 */
#include "protocol/features/Feature8120GamingAttachments.h"

#include <algorithm>

#include "protocol/features/FeatureShapes.h"
#include "protocol/features/FeatureUnit.h"

namespace dovod {

// Each piece is two bytes, taken in the order of AttachmentId's fields.
AttachmentId Feature8120GamingAttachments::decode(const Bytes& b, std::size_t at) { return {b[at], b[at + 1]}; }

DOVOD_FEATURE_UNIT(8120, Feature8120GamingAttachments)

Feature8120GamingAttachments::Feature8120GamingAttachments(Byte index, std::weak_ptr<IDevice> device)
    : Feature(kId, index, std::move(device)) {}

bool Feature8120GamingAttachments::GetSlotCount(unsigned* count) {
  return shapes::read_value(*this, kGetSlotCount, {}, 1, [&](const Bytes& r) {
    if (count) *count = r[0];
  });
}

bool Feature8120GamingAttachments::GetAttachments(std::vector<AttachmentId>* attached) {
  return shapes::read_list(*this, kGetAttachments, {}, 0, kAttachmentSize, attached, decode);
}

bool Feature8120GamingAttachments::IsAttached(Byte type, bool* attached) {
  std::vector<AttachmentId> pieces;
  // If the list cannot be read, the call fails and *attached is left untouched.
  if (!GetAttachments(&pieces)) return false;
  if (attached) {
    *attached = std::any_of(pieces.begin(), pieces.end(), [type](const AttachmentId& a) { return a.type == type; });
  }
  return true;
}

void Feature8120GamingAttachments::onFeatureReport(int function, const Bytes& payload) {
  std::vector<AttachmentId> attached;
  // A report that is not an attachment notification, or whose list does not decode, is dropped and
  // no listener is called.
  if (function != kAttachmentNotification || !shapes::decode_list(payload, 0, kAttachmentSize, &attached, decode)) {
    return;
  }
  Producer<IFeature8120GamingAttachments::Report>::produce(
      [attached](IFeature8120GamingAttachments::Report* s) { s->onAttachmentChanged(attached); },
      "Feature8120GamingAttachments::Report::onAttachmentChanged");
}

}  // namespace dovod
