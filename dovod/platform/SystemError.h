#pragma once
// How the POSIX side of the platform layer reports a failed system call.

#include "dovod/ErrorCode.h"
#include "dovod/LastError.h"

namespace dovod::platform {

// Records the call's errno as NotAvailable and answers false, for callers that give up at once.
inline bool fail_with_errno(int error, const char* what) {
  set_last_error(ErrorCode::NotAvailable, static_cast<unsigned long>(error), what);
  return false;
}

}  // namespace dovod::platform
