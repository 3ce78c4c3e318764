/*
 * Asks the CRT's _isatty about stdout's descriptor, true for a console.
 */
#include "app/platform/Terminal.h"

#include <io.h>
#include <stdio.h>

namespace vorn::platform {

bool StandardOutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

}  // namespace vorn::platform
