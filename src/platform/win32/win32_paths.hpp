#pragma once
// Folders and files the shell takes from the system, as UTF-8 Windows paths.
// Failures carry the system's text.
#include <string>
#include <vector>

#include "base/result.hpp"

namespace tamo::platform::win32 {

// The running program's file as the system reports it (GetModuleFileNameW),
// unchanged: a path given to the process with a "\\?\" prefix keeps it.
Result<std::string> executable_path();

// The folder of executable_path(), without a trailing separator.
Result<std::string> executable_folder();

// The user's temporary folder (GetTempPathW), without a trailing separator.
Result<std::string> temp_folder();

// The user's local application data folder (FOLDERID_LocalAppData).
Result<std::string> local_app_data();

// The system folder (GetSystemDirectoryW), never taken from the environment.
Result<std::string> system_folder();

// The process's arguments as its command line names them, the program first.
std::vector<std::string> command_line_arguments();

// The process's current folder; empty when it cannot be read or is not valid
// Unicode (an unpaired surrogate in a folder name).
std::string current_folder();

}  // namespace tamo::platform::win32
