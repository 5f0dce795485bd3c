/*
 * Answers the questions about the tool's own process through Win32, converting wide text to UTF-8
 * strings.
 */
#include <windows.h>

#include <shellapi.h>

#include "platform/win32/win32_paths.hpp"
#include "platform/win32/win32_text.hpp"
#include "tool_os.hpp"

namespace tamo::tool {

std::string executable_folder() {
    return platform::win32::executable_folder().value_or("");
}

std::vector<std::string> utf8_arguments(int /*argc*/, char** /*argv*/) {
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    // Starts at 1 to leave out the program name.
    for (int i = 1; i < count; ++i) args.push_back(platform::win32::narrow(words[i]));
    // The words share a single allocation, so one LocalFree releases them all, after they have
    // been copied.
    LocalFree(words);
    return args;
}

}  // namespace tamo::tool
