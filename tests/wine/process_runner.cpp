/*
 * Starts a child program with its standard output and standard error on two pipes, collects both
 * texts, then waits for it to end and takes its exit code. The pipes are read to their end before
 * the wait, because a child blocked on a full pipe would never exit.
 */
#include "process_runner.hpp"

#include <windows.h>

#include <stdexcept>
#include <thread>

#include "platform/win32/win32_error.hpp"
#include "platform/win32/win32_handles.hpp"
#include "platform/win32/win32_paths.hpp"
#include "platform/win32/win32_text.hpp"

namespace tamo::platform::win32::testing {
namespace {

struct Pipe {
    KernelHandle read;
    KernelHandle write;
};

Pipe make_pipe() {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE r = nullptr;
    HANDLE w = nullptr;
    if (!CreatePipe(&r, &w, &inherit, 0)) throw std::runtime_error("CreatePipe: " + last_os_error().message);
    // Clears the inherit flag on the read end, since CreateProcessW is told to pass on inheritable
    // handles and the child needs just the write ends.
    SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
    return {KernelHandle(r), KernelHandle(w)};
}

// Ends when ReadFile fails, which happens once the last write handle to the pipe is closed.
std::string drain(HANDLE pipe) {
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof(buffer), &got, nullptr) && got > 0) text.append(buffer, got);
    return text;
}

}  // namespace

Finished run_process(const std::wstring& application, const std::wstring& command_line) {
    Pipe out = make_pipe();
    Pipe err = make_pipe();
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = out.write.get();
    startup.hStdError = err.write.get();
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into its command line buffer, so it gets a copy.
    std::wstring line = command_line;
    if (!CreateProcessW(application.empty() ? nullptr : application.c_str(), line.data(), nullptr, nullptr,
                        TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info)) {
        throw std::runtime_error("CreateProcessW: " + last_os_error().message);
    }
    const KernelHandle process(info.hProcess);
    const KernelHandle thread(info.hThread);
    // While this process holds write ends of its own, drain never sees the end of the pipe and
    // hangs.
    out.write.reset();
    err.write.reset();

    Finished done;
    // Both pipes are emptied at once: read in turn, a child filling the second would stall while
    // the first stays open.
    std::thread err_reader([&] { done.err = drain(err.read.get()); });
    done.out = drain(out.read.get());
    err_reader.join();
    WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    done.exit_code = code;
    return done;
}

std::wstring helper_path(const wchar_t* name) {
    auto folder = executable_folder();
    if (!folder) throw std::runtime_error(folder.error().message);
    return widen(*folder) + L"\\" + name;
}

}  // namespace tamo::platform::win32::testing
