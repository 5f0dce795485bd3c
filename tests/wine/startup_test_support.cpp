/*
 * Starts helper programs and observes them from outside through their process handle, their
 * windows and the files they write. A RunningProgram owns the process handle, and wait_for_window
 * combines its id and running state with windows_of to find a window. The waiting functions poll
 * every kPollMs and add up only their sleeps, so the real wait can exceed the limit by the time
 * the checks take. A ScopedEnvironment has to exist before a program starts for that program to
 * inherit the value.
 */
#include "startup_test_support.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/win32/win32_error.hpp"
#include "platform/win32/win32_paths.hpp"
#include "platform/win32/win32_text.hpp"

namespace tamo::platform::win32::testing {
namespace {

constexpr DWORD kPollMs = 50;

std::wstring class_of(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

// Asks for the length first, then the text, each with a timeout so that a hung window cannot block
// the test. If the second call fails, copied stays 0 and the result is empty.
std::wstring text_of(HWND window) {
    constexpr UINT kTimeoutMs = 5000;
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kTimeoutMs, &length)) {
        return {};
    }
    // WM_GETTEXT counts the terminating null in its buffer size but not in its result: for "Save",
    // length is 4, the buffer 5 and copied 4.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, kTimeoutMs, &copied);
    text.resize(copied);
    return text;
}

}  // namespace

RunningProgram::RunningProgram(const std::wstring& program, const std::wstring& arguments,
                               const std::wstring& current_folder) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // The quotes keep a path with spaces together as the program's first argument. CreateProcessW
    // may write to the command line, so it gets a modifiable string.
    std::wstring line = L"\"" + program + L"\"";
    if (!arguments.empty()) line += L" " + arguments;
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        current_folder.empty() ? nullptr : current_folder.c_str(), &startup, &info)) {
        throw std::runtime_error("CreateProcessW: " + last_os_error().message);
    }
    CloseHandle(info.hThread);
    // While this handle stays open, Windows does not reuse the process id, so id_ keeps naming
    // this program even after it ends.
    process_.reset(info.hProcess);
    id_ = info.dwProcessId;
}

RunningProgram::~RunningProgram() {
    if (process_ && running()) {
        TerminateProcess(process_.get(), 1);
        WaitForSingleObject(process_.get(), kDeadlineMs);
    }
}

bool RunningProgram::running() const {
    return WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> RunningProgram::wait(DWORD ms) const {
    if (WaitForSingleObject(process_.get(), ms) != WAIT_OBJECT_0) return std::nullopt;
    DWORD status = 0;
    GetExitCodeProcess(process_.get(), &status);
    return status;
}

std::vector<HWND> windows_of(DWORD id, const wchar_t* class_name, const wchar_t* title) {
    struct Search {
        DWORD id;
        const wchar_t* class_name;
        const wchar_t* title;
        std::vector<HWND> found;
    } search{id, class_name, title, {}};
    // The callback has no captures because EnumWindows takes a plain function pointer; the search
    // travels through the LPARAM instead.
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t title_now[256] = {};
            GetWindowTextW(window, title_now, 256);
            // The title buffer holds 255 characters and a null, so a longer title is compared in
            // its cut form.
            if (owner == s.id && IsWindowVisible(window) && class_of(window) == s.class_name &&
                std::wstring_view(title_now) == s.title) {
                s.found.push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND wait_for_window(const RunningProgram& program, const wchar_t* class_name, const wchar_t* title) {
    for (DWORD waited = 0; waited < kDeadlineMs && program.running(); waited += kPollMs) {
        const auto found = windows_of(program.id(), class_name, title);
        // Two or more matches count as not found yet, and polling goes on.
        if (found.size() == 1) return found.front();
        Sleep(kPollMs);
    }
    return nullptr;
}

std::vector<ChildWindow> children_of(HWND parent) {
    std::vector<ChildWindow> children;
    EnumChildWindows(
        parent,
        [](HWND window, LPARAM data) -> BOOL {
            reinterpret_cast<std::vector<ChildWindow>*>(data)->push_back(
                {window, class_of(window), text_of(window), GetWindowLongW(window, GWL_STYLE)});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    return children;
}

std::wstring test_folder() {
    const auto folder = executable_folder();
    if (!folder) throw std::runtime_error(folder.error().message);
    return widen(*folder);
}

std::string read_file(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + narrow(path));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::optional<std::string> wait_for_file(const std::wstring& path, DWORD ms) {
    for (DWORD waited = 0; waited < ms; waited += kPollMs) {
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return read_file(path);
        Sleep(kPollMs);
    }
    return std::nullopt;
}

ScopedEnvironment::ScopedEnvironment(const wchar_t* name, const std::wstring& value) : name_(name) {
    wchar_t old[4096];
    const DWORD length = GetEnvironmentVariableW(name, old, 4096);
    if (length > 0 && length < 4096) old_ = std::wstring(old, length);
    SetEnvironmentVariableW(name, value.c_str());
}

ScopedEnvironment::~ScopedEnvironment() {
    // A null value deletes the variable, which restores one that was unset before.
    SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr);
}

}  // namespace tamo::platform::win32::testing
