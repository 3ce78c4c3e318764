/*
 * Asks isatty whether file descriptor 1 is a terminal.
 */
#include "app/platform/Terminal.h"

#include <unistd.h>

namespace vorn::platform {

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

}  // namespace vorn::platform
