#pragma once
// Whether the program's standard output goes to a terminal (a console window on Windows) rather
// than into a pipe or a file.

namespace vorn::platform {

bool StandardOutputIsTerminal();

}  // namespace vorn::platform
