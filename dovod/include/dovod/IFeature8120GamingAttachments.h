#pragma once
// Feature 0x8120: the pieces attached to a gaming device (weights, palm rests and the like).
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include <vector>

#include "dovod/AttachmentId.h"
#include "dovod/Types.h"

namespace dovod {

class IFeature8120GamingAttachments {
 public:
  class Report {
   public:
    virtual ~Report() = default;
    // The attached pieces changed; the list holds all now attached. Produced on the device's read
    // thread.
    virtual void onAttachmentChanged(std::vector<AttachmentId> attached) {}
  };

  virtual ~IFeature8120GamingAttachments() = default;
  // Function 0: how many places the device has for attachments.
  virtual bool GetSlotCount(unsigned* count) = 0;
  // Function 1: the pieces attached now.
  virtual bool GetAttachments(std::vector<AttachmentId>* attached) = 0;
  // From GetAttachments (function 1): whether a piece of `type` is attached.
  virtual bool IsAttached(Byte type, bool* attached) = 0;
};

}  // namespace dovod
