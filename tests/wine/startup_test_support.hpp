#pragma once
// What the start-up tests share: a helper program running beside the test,
// the windows it shows, and the guard for tests that change settings of the
// whole account.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win32/win32_handles.hpp"
#include "throwaway_account.hpp"

namespace tamo::platform::win32::testing {

// Generous: the first window of a fresh Wine prefix can take many seconds.
constexpr DWORD kDeadlineMs = 60000;

// A started program that the test watches; ended (and waited for) if it is
// still running when the test lets go of it.
class RunningProgram {
public:
    // `folder` empty: the test's own. Throws when the program cannot start.
    RunningProgram(const std::wstring& program, const std::wstring& arguments,
                   const std::wstring& current_folder = {});
    RunningProgram(RunningProgram&&) = default;
    ~RunningProgram();

    DWORD id() const { return id_; }
    bool running() const;
    // The exit status, or none when it is still running after `ms`.
    std::optional<DWORD> wait(DWORD ms = kDeadlineMs) const;

private:
    KernelHandle process_;
    DWORD id_ = 0;
};

// The visible top-level windows of process `id` with this class and title.
std::vector<HWND> windows_of(DWORD id, const wchar_t* class_name, const wchar_t* title);

// Waits until `program` shows exactly such a window or ends; null if it did
// not show one in time.
HWND wait_for_window(const RunningProgram& program, const wchar_t* class_name, const wchar_t* title);

struct ChildWindow {
    HWND window;
    std::wstring class_name;
    std::wstring text;  // asked with WM_GETTEXT, which crosses processes
    LONG style;
};
std::vector<ChildWindow> children_of(HWND parent);

// The folder this test program runs from, without a trailing separator.
std::wstring test_folder();

// Waits for a file to appear, then returns its bytes; none after the deadline.
std::optional<std::string> wait_for_file(const std::wstring& path, DWORD ms = kDeadlineMs);
std::string read_file(const std::wstring& path);

// Sets an environment variable of this process (and so of the programs it
// starts) and puts the old value back when it goes.
class ScopedEnvironment {
public:
    ScopedEnvironment(const wchar_t* name, const std::wstring& value);
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment();

private:
    std::wstring name_;
    std::optional<std::wstring> old_;
};

// Makes a command the system's handler for https addresses and puts the old
// one back when it goes. Wine reads URL handlers from the machine's classes.
class UrlHandlerOverride {
public:
    explicit UrlHandlerOverride(const std::wstring& command) {
        require_throwaway_account();
        HKEY raw = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\https\\shell\\open\\command", 0, nullptr,
                            0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &raw, nullptr) != ERROR_SUCCESS) {
            throw std::runtime_error("cannot open the https handler key");
        }
        key_.reset(raw);
        std::wstring old(2048, L'\0');
        DWORD size = static_cast<DWORD>(old.size() * sizeof(wchar_t));
        DWORD type = REG_NONE;
        if (RegQueryValueExW(key_.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(old.data()),
                             &size) == ERROR_SUCCESS) {
            old.resize(size / sizeof(wchar_t));
            while (!old.empty() && old.back() == L'\0') old.pop_back();
            old_ = old;
        }
        if (!set(command)) throw std::runtime_error("cannot set the https handler");
    }
    UrlHandlerOverride(const UrlHandlerOverride&) = delete;
    UrlHandlerOverride& operator=(const UrlHandlerOverride&) = delete;
    ~UrlHandlerOverride() {
        if (old_) {
            set(*old_);
        } else {
            RegDeleteValueW(key_.get(), nullptr);
        }
    }

private:
    bool set(const std::wstring& command) {
        return RegSetValueExW(key_.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                              static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }

    RegistryKey key_;
    std::optional<std::wstring> old_;
};

}  // namespace tamo::platform::win32::testing
