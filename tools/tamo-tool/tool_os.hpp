#pragma once
// What tamo-tool asks the OS about its own process; one implementation per
// OS (tool_os_posix.cpp, tool_os_win32.cpp).
#include <string>
#include <vector>

namespace tamo::tool {

// The folder of the running program; empty when the OS does not say.
std::string executable_folder();

// The command-line arguments after the program name, in UTF-8 (Windows
// hands `main` its arguments in the ANSI code page instead).
std::vector<std::string> utf8_arguments(int argc, char** argv);

}  // namespace tamo::tool
