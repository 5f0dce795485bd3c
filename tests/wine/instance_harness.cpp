// A start of the shell reduced to its single-instance part: the single-
// instance service over the Windows channel, with the deep-link command-line
// rule applied to every hand-over. Instance names come from
// TAMO_INSTANCE_ID; what it sees goes, one JSON object a line, to the file
// named by TAMO_INSTANCE_RECORD:
//
//   {"event":"start","role":"running"|"separate"}   before its message loop
//   {"event":"handover","cwd":...,"args":[...],"links":[...]|null}
//   {"event":"error","message":...}                  the start failed (exit 3)
//
// When TAMO_INSTANCE_BYTES names a file, each received message's bytes,
// exactly as many as the sender stated, replace its content.
//
// A later start hands over and ends with 0 at once, writing nothing. The
// others run a message loop until WM_QUIT reaches their main thread
// (PostThreadMessageW), then give the claim back and end with 0.
#include <windows.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "deeplink/deep_link_state.hpp"
#include "deeplink/single_instance.hpp"
#include "platform/win32/win32_instance_channel.hpp"
#include "platform/win32/win32_paths.hpp"
#include "platform/win32/win32_text.hpp"

namespace {

using tamo::deeplink::InstanceChannel;
using tamo::deeplink::InstanceRole;
using tamo::platform::win32::narrow;
using Json = nlohmann::ordered_json;

std::wstring environment(const wchar_t* name) {
    std::wstring value(256, L'\0');
    while (true) {
        const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) return {};
        if (length < value.size()) {
            value.resize(length);
            return value;
        }
        value.resize(length);
    }
}

// One whole line per write, so that a reader never sees half of it.
void record(const std::wstring& file, const Json& entry) {
    const std::string line = entry.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    HANDLE out = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(out);
}

void write_bytes(const std::wstring& file, std::string_view bytes) {
    HANDLE out = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(out);
}

// Notes which role the claim gave (the service itself only says whether to
// end), and keeps the raw bytes of what arrives when asked to.
class RoleNotingChannel final : public InstanceChannel {
public:
    RoleNotingChannel(std::unique_ptr<InstanceChannel> inner, std::optional<InstanceRole>& role,
                      std::wstring bytes_file)
        : inner_(std::move(inner)), role_(role), bytes_file_(std::move(bytes_file)) {}
    tamo::Result<InstanceRole> claim(OnMessage on_message) override {
        if (!bytes_file_.empty()) {
            on_message = [file = bytes_file_, next = std::move(on_message)](unsigned long tag,
                                                                            std::string_view bytes) {
                write_bytes(file, bytes);
                next(tag, bytes);
            };
        }
        auto role = inner_->claim(std::move(on_message));
        if (role) role_ = *role;
        return role;
    }
    tamo::Status send(unsigned long tag, std::string_view message) override {
        return inner_->send(tag, message);
    }
    void release() override { inner_->release(); }

private:
    std::unique_ptr<InstanceChannel> inner_;
    std::optional<InstanceRole>& role_;
    std::wstring bytes_file_;
};

int run() {
    const std::wstring id = environment(L"TAMO_INSTANCE_ID");
    const std::wstring file = environment(L"TAMO_INSTANCE_RECORD");
    if (id.empty() || file.empty()) return 2;

    // The thread's message queue exists before the start line is written, so
    // a WM_QUIT posted as soon as that line is seen is not lost.
    MSG msg;
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);

    std::optional<Json> links;
    tamo::deeplink::DeepLinkState state({"tamo"}, [&](std::string_view, const std::string& payload) {
        links = Json::parse(payload, nullptr, false);
    });

    std::optional<InstanceRole> role;
    tamo::deeplink::SingleInstance instance(
        std::make_unique<RoleNotingChannel>(
            std::make_unique<tamo::platform::win32::Win32InstanceChannel>(narrow(id)), role,
            environment(L"TAMO_INSTANCE_BYTES")),
        [&](const tamo::deeplink::Handover& handover) {
            record(file, Json{{"event", "handover"},
                              {"cwd", handover.working_directory},
                              {"args", handover.args},
                              {"links", links ? *links : Json(nullptr)}});
            links.reset();
        });
    instance.set_apply_args([&](std::span<const std::string> args) { state.handle_command_line(args); });

    const std::vector<std::string> args = tamo::platform::win32::command_line_arguments();
    const auto must_end = instance.start(tamo::platform::win32::current_folder(), args);
    if (!must_end) {
        record(file, Json{{"event", "error"}, {"message", must_end.error().message}});
        return 3;
    }
    if (*must_end) return 0;

    record(file, Json{{"event", "start"}, {"role", role == InstanceRole::Running ? "running" : "separate"}});
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    instance.release();
    return 0;
}

}  // namespace

int main() {
    try {
        return run();
    } catch (...) {
        return 4;
    }
}
