#pragma once
// Which application identity raises the toasts.
#include <string>
#include <string_view>

namespace tamo::notify {

// The identity used when the shell runs straight out of a development build
// folder, where no shortcut registers our own identity with the system.
inline constexpr const char kDevelopmentIdentity[] =
    "{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\\WindowsPowerShell\\v1.0\\powershell.exe";

// The folders (ends of the executable's folder path, backslash-separated)
// where the build puts a development shell: our debug and release presets.
inline constexpr const char* kDevelopmentFolders[] = {"\\build\\win32-debug\\bin",
                                                      "\\build\\win32-release\\bin"};

struct Identity {
    std::string app_id;
    bool development = false;  // no own identity: the stand-in above
};

Identity choose_identity(std::string_view exe_folder, std::string_view app_identifier);

}  // namespace tamo::notify
