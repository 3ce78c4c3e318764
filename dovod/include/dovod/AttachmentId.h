#pragma once
// One attachment of a gaming device (feature 0x8120): its kind and the id of the piece attached.

#include "dovod/Types.h"

namespace dovod {

struct AttachmentId {
  Byte type = 0;
  Byte id = 0;
};

}  // namespace dovod
