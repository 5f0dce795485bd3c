#pragma once
// In-memory stand-ins for the update path's OS interfaces.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "update/http_client.hpp"
#include "update/install_env.hpp"

namespace tamo::update::testing {

// One scripted answer of the fake HTTP client.
struct FakeResponse {
    std::optional<std::string> transport_error;  // fails before any answer
    int status = 200;
    std::vector<Header> headers;
    std::vector<std::string> pieces;        // the body, piece by piece
    std::optional<std::string> body_error;  // fails after the pieces
};

struct RecordedRequest {
    std::string url;
    std::vector<Header> headers;
    HttpClientConfig config;
    std::size_t pieces_read = 0;
};

class FakeHttp {
public:
    // Answers for an address; an address without one answers 404.
    void on(const std::string& url, FakeResponse response) { routes_[url] = std::move(response); }
    void fail_setup(std::string error) { setup_error_ = std::move(error); }

    HttpClientFactory factory();
    const std::vector<RecordedRequest>& requests() const { return state_->requests; }

    struct State {
        std::vector<RecordedRequest> requests;
    };

private:
    std::map<std::string, FakeResponse> routes_;
    std::optional<std::string> setup_error_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Windows-style paths under C:\Temp; listing order is creation order.
class MemoryTempFiles final : public TempFiles {
public:
    Result<std::string> create_folder(std::string_view prefix) override;
    Status write_stream(const std::string& folder, std::string_view relative, const ReadPiece& read) override;
    Status make_folder(const std::string& folder, std::string_view relative) override;
    Result<std::vector<std::string>> list(const std::string& folder) override;
    std::string path_of(const std::string& folder, std::string_view name) const override;
    void remove_folder(const std::string& folder) override;

    std::optional<std::string> create_error;
    std::optional<std::string> write_error;
    bool throw_on_write = false;                       // as when memory runs out while writing
    std::vector<std::string> created;                  // folders made by create_folder
    std::vector<std::string> removed;                  // folders removed
    std::vector<std::pair<std::string, Bytes>> files;  // full path -> bytes, in write order
    std::size_t piece_size = 64 * 1024;                // the buffer each read of a file fills
    std::size_t reads = 0;                             // reads that gave bytes, all files
    std::vector<std::string> folders;                  // every folder path, in creation order
    std::vector<std::string> order;                    // files and folders below the created ones
};

class RecordingLauncher final : public Launcher {
public:
    Status open(const std::string& program, const std::string& parameters) override {
        calls.emplace_back(program, parameters);
        if (throws) throw std::runtime_error(*throws);
        if (error) return fail(*error);
        return {};
    }
    std::optional<std::string> error;
    std::optional<std::string> throws;
    std::vector<std::pair<std::string, std::string>> calls;
};

class RecordingExit final : public ProcessExit {
public:
    void exit_process(int status) override { statuses.push_back(status); }
    std::vector<int> statuses;
};

class FixedSystemFolder final : public SystemFolder {
public:
    Result<std::string> system_folder() override {
        if (error) return fail(*error);
        return folder;
    }
    std::string folder = "C:\\Windows\\System32";
    std::optional<std::string> error;
};

class RecordingStarter final : public ProgramStarter {
public:
    Status start(const std::vector<std::string>& argv) override {
        calls.push_back(argv);
        if (error) return fail(*error);
        return {};
    }
    std::optional<std::string> error;
    std::vector<std::vector<std::string>> calls;
};

// All four, wired into one InstallEnvironment that logs the pre-exit hook.
struct FakeInstallEnv {
    MemoryTempFiles temp;
    RecordingLauncher launcher;
    RecordingExit exit;
    FixedSystemFolder system;
    RecordingStarter starter;
    bool shell_archives = false;  // a system whose packages are .run archives (Linux)
    int pre_exit_calls = 0;
    std::size_t launches_before_pre_exit = 0;

    InstallEnvironment env() {
        InstallEnvironment e{temp, launcher, exit, system, [this] {
                                 ++pre_exit_calls;
                                 launches_before_pre_exit = launcher.calls.size() + starter.calls.size();
                             }};
        if (shell_archives) {
            e.windows_installers = false;
            e.starter = &starter;
        }
        return e;
    }
};

}  // namespace tamo::update::testing
