#pragma once
// The shell's process entry on Linux: the GTK platform and the Linux OS
// services, handed to the portable assembly.
#include <string>
#include <vector>

namespace tamo::platform::gtk {

// `args` is the command line, the program first. Does not return: the
// process ends with the loop's exit code (app::run).
int shell_main(std::vector<std::string> args);

}  // namespace tamo::platform::gtk
