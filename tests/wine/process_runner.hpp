#pragma once
// Runs a program to its end and collects what it said.
#include <cstdint>
#include <string>

namespace tamo::platform::win32::testing {

struct Finished {
    std::uint32_t exit_code = 0;
    std::string out;
    std::string err;
};

// `application` may be empty (the command line's first word is the program).
// Throws when the program cannot be started.
Finished run_process(const std::wstring& application, const std::wstring& command_line);

// The folder of this test program, where the helper programs are built.
std::wstring helper_path(const wchar_t* name);

}  // namespace tamo::platform::win32::testing
