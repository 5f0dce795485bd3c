// Stands in for an installer (or msiexec), or for the shell an installer
// starts again: writes the command line it was started with, its own path
// and its process id (to wait for its end), as UTF-8 lines into the file named by
// TAMO_STAND_IN_RECORD, and ends. A GUI program, as installers are, so that
// starting it opens no console.
#include <windows.h>

#include <string>

#include "platform/win32/win32_paths.hpp"
#include "platform/win32/win32_text.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t record[MAX_PATH * 4] = {};
    if (GetEnvironmentVariableW(L"TAMO_STAND_IN_RECORD", record, MAX_PATH * 4) == 0) return 2;
    const std::string text = tamo::platform::win32::narrow(GetCommandLineW()) + "\n" +
                             tamo::platform::win32::executable_path().value_or("?") + "\n" +
                             std::to_string(GetCurrentProcessId()) + "\n";
    // Written beside, then moved into place: a reader never sees half of it.
    const std::wstring partial = std::wstring(record) + L".partial";
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    if (!ok || !MoveFileExW(partial.c_str(), record, MOVEFILE_REPLACE_EXISTING)) return 4;
    return 0;
}
