#pragma once
// The operating-system pieces the installer hand-off uses, kept small so that
// each backend (and the tests' fakes) can provide them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace tamo::update {

// A fresh folder in the user's temporary folder, and the files in it. Paths
// are UTF-8 in the OS's own form; `relative` names use "/" between parts.
// Errors carry the OS's message text.
class TempFiles {
public:
    virtual ~TempFiles() = default;
    // Creates `prefix` followed by a few random characters; gives its path.
    virtual Result<std::string> create_folder(std::string_view prefix) = 0;
    // Fills the buffer it is given with the next bytes of a file and tells
    // how many; 0 at the end. Its error ends the write.
    using ReadPiece = std::function<Result<std::size_t>(std::span<std::uint8_t> buffer)>;

    // Writes a file piece by piece, creating the folders on its way, so that
    // a large archive entry never has to be held whole.
    virtual Status write_stream(const std::string& folder, std::string_view relative,
                                const ReadPiece& read) = 0;
    // Writes a file that is in memory already.
    Status write_file(const std::string& folder, std::string_view relative,
                      std::span<const std::uint8_t> bytes);
    virtual Status make_folder(const std::string& folder, std::string_view relative) = 0;
    // Top-level entry names, in the order the file system lists them.
    virtual Result<std::vector<std::string>> list(const std::string& folder) = 0;
    virtual std::string path_of(const std::string& folder, std::string_view name) const = 0;
    // Removes the folder and everything in it; failures are ignored.
    virtual void remove_folder(const std::string& folder) = 0;
};

inline Status TempFiles::write_file(const std::string& folder, std::string_view relative,
                                    std::span<const std::uint8_t> bytes) {
    return write_stream(folder, relative,
                        [bytes](std::span<std::uint8_t> buffer) mutable -> Result<std::size_t> {
                            const std::size_t n = std::min(buffer.size(), bytes.size());
                            std::copy_n(bytes.begin(), n, buffer.begin());
                            bytes = bytes.subspan(n);
                            return n;
                        });
}

// Starts a program with a parameter text the way the Windows shell's "open"
// does; the program runs on after this process has ended.
class Launcher {
public:
    virtual ~Launcher() = default;
    virtual Status open(const std::string& program, const std::string& parameters) = 0;
};

// Ends the process at once. A test's stand-in returns instead.
class ProcessExit {
public:
    virtual ~ProcessExit() = default;
    virtual void exit_process(int status) = 0;
};

// The system folder as the OS reports it (GetSystemDirectoryW), never from
// the environment: it chooses which msiexec runs.
class SystemFolder {
public:
    virtual ~SystemFolder() = default;
    virtual Result<std::string> system_folder() = 0;
};

// Starts a program from its argument vector (argv[0] is its path), with no
// shell in between, detached so that it outlives this process. The file is
// made executable for its owner only first.
class ProgramStarter {
public:
    virtual ~ProgramStarter() = default;
    virtual Status start(const std::vector<std::string>& argv) = 0;
};

struct InstallEnvironment {
    TempFiles& temp;
    Launcher& launcher;
    ProcessExit& exit;
    SystemFolder& system;
    // The framework's clean-up before exit, run just before the launch.
    std::function<void()> pre_exit;
    // Whether this system runs Windows installers (NSIS, MSI, and zips of
    // them). Elsewhere every package is refused before anything is written.
    bool windows_installers = true;
    // Set where packages are self-extracting shell archives (Linux): the
    // only kind this system installs then, started through it.
    ProgramStarter* starter = nullptr;
};

}  // namespace tamo::update
