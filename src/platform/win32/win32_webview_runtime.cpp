#include "platform/win32/win32_webview_runtime.hpp"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/win32/win32_com.hpp"
#include "platform/win32/win32_com_handler.hpp"
#include "platform/win32/win32_error.hpp"
#include "platform/win32/win32_paths.hpp"
#include "platform/win32/win32_registry.hpp"
#include "platform/win32/win32_text.hpp"

namespace tamo::platform::win32 {
namespace {

// What the last check that found a runtime kept. UI thread only.
struct Kept {
    LoadedModule loader;  // Microsoft's loader, or
    LoadedModule client;  // the runtime's client library
    ClientEnvironmentFunction client_entry = nullptr;
    webview2::RuntimeKind kind = webview2::RuntimeKind::Installed;
    std::wstring version;
};

Kept& kept() {
    static Kept state;
    return state;
}

std::optional<std::wstring> string_value(HKEY key, std::string_view name) {
    const std::wstring wide_name = widen(name);
    DWORD size = 0;
    if (RegGetValueW(key, nullptr, wide_name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegGetValueW(key, nullptr, wide_name.c_str(), RRF_RT_REG_SZ, nullptr, value.data(), &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.resize(wcsnlen(value.c_str(), value.size()));
    return value;
}

std::optional<std::string> read_string(registry::Hive hive, std::string_view path, std::string_view name,
                                       REGSAM view) {
    HKEY raw = nullptr;
    if (RegOpenKeyExW(hive_root(hive), widen(path).c_str(), 0, KEY_QUERY_VALUE | view, &raw) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    const RegistryKey key(raw);
    auto value = string_value(key.get(), name);
    if (!value) return std::nullopt;
    return narrow(*value);
}

class SystemSearch final : public webview2::SearchSystem {
public:
    std::optional<std::string> variable(std::string_view name) override {
        const std::wstring wide = widen(name);
        const DWORD needed = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
        if (needed == 0) return std::nullopt;
        std::wstring value(needed, L'\0');
        const DWORD length = GetEnvironmentVariableW(wide.c_str(), value.data(), needed);
        if (length >= needed) return std::nullopt;
        value.resize(length);
        return narrow(value);
    }
    // Edge Update is a 32-bit program: its machine-wide keys are in the
    // 32-bit view (WOW6432Node); the user's hive has one view.
    std::optional<std::string> update_value(registry::Hive hive, std::string_view key,
                                            std::string_view name) override {
        return read_string(hive, key, name, KEY_WOW64_32KEY);
    }
    std::optional<std::string> policy_value(registry::Hive hive, std::string_view key,
                                            std::string_view name) override {
        return read_string(hive, key, name, 0);
    }
    bool file_exists(std::string_view path) override {
        const DWORD attributes = GetFileAttributesW(widen(path).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }
    std::optional<std::string> file_version(std::string_view path) override {
        const std::wstring file = widen(path);
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
        if (size == 0) return std::nullopt;
        std::vector<unsigned char> block(size);
        if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return std::nullopt;
        // The product version string, in the block Microsoft's loader reads
        // (US English, Unicode), not the numeric file version.
        wchar_t* text = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                            reinterpret_cast<void**>(&text), &length) ||
            text == nullptr || length == 0) {
            return std::nullopt;
        }
        return narrow(std::wstring(text, wcsnlen(text, length)));
    }
};

// One start of the browser through the client library, made as Microsoft's
// loader makes it (observed with SDK 1.0.3719.77): when the entry point
// fails, by its answer or through the handler, it is called once more with
// the same arguments, and only that second failure reaches the host's
// handler (or, when both calls fail at once, is the answer).
struct ClientStart {
    ComPtr<wv2::ICoreWebView2EnvironmentOptions> options;
    ComPtr<wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> host;
    std::optional<std::wstring> user_data_folder;
    // The relay handed to the entry point; it holds this start, so a plain
    // pointer, valid while the entry point or the relay runs.
    wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* relay = nullptr;
    int calls = 0;
};
constexpr int kClientCalls = 2;

HRESULT call_client(ClientStart& start) {
    const Kept& state = kept();
    ++start.calls;
    // Asked to join a browser already running for the same profile.
    return state.client_entry(TRUE, static_cast<std::int32_t>(state.kind),
                              start.user_data_folder ? start.user_data_folder->c_str() : nullptr,
                              start.options.get(), start.relay);
}

// CreateCoreWebView2EnvironmentWithOptions as the loader does it once it has
// found the runtime.
HRESULT STDAPICALLTYPE create_through_client(
    PCWSTR browser_folder, PCWSTR user_data_folder, wv2::ICoreWebView2EnvironmentOptions* options,
    wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    const Kept& state = kept();
    if (state.client_entry == nullptr) return E_UNEXPECTED;
    if (browser_folder != nullptr) return E_INVALIDARG;
    if (handler == nullptr) return E_POINTER;
    auto start = std::make_shared<ClientStart>();
    start->options = ComPtr<wv2::ICoreWebView2EnvironmentOptions>::share(options);
    start->host = ComPtr<wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(handler);
    if (user_data_folder != nullptr) start->user_data_folder = user_data_folder;
    const auto relay = make_handler<wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        "the web view environment", [start](HRESULT error, wv2::ICoreWebView2Environment* environment) {
            if (FAILED(error) && start->calls < kClientCalls) {
                const HRESULT again = call_client(*start);
                if (SUCCEEDED(again)) return;
                error = again;
                environment = nullptr;
            }
            start->host->Invoke(error, environment);
        });
    start->relay = relay.get();
    HRESULT hr = call_client(*start);
    if (FAILED(hr) && start->calls < kClientCalls) hr = call_client(*start);
    return hr;
}

// Microsoft's loader's answer: whether it names a runtime the host can use.
// Nothing when the file beside the program lacks either export the shell
// calls: not a loader to go by (a foreign or damaged file), so the built-in
// search decides instead.
std::optional<bool> ask_loader(LoadedModule loader) {
    const auto get_version = wv2::loader_function<wv2::GetAvailableCoreWebView2BrowserVersionStringFunction>(
        GetProcAddress(loader.get(), wv2::kGetAvailableCoreWebView2BrowserVersionString));
    if (get_version == nullptr ||
        GetProcAddress(loader.get(), wv2::kCreateCoreWebView2EnvironmentWithOptions) == nullptr) {
        return std::nullopt;
    }
    CoString version;
    // No browser folder: the loader looks for an installed runtime itself.
    if (FAILED(get_version(nullptr, version.put())) || !version) return false;
    // "120.0.2210.91 beta": the channel follows the version. One too old for
    // the host counts as none, as in the search (Microsoft's loader refuses
    // those itself); a version the loader writes some other way is the
    // loader's to judge.
    const std::wstring_view text = version.view();
    if (const auto parsed = webview2::parse_version(narrow(text.substr(0, text.find(L' '))));
        parsed && !webview2::new_enough(*parsed)) {
        return false;
    }
    kept() = Kept{std::move(loader), LoadedModule(), nullptr, webview2::RuntimeKind::Installed,
                  std::wstring(version.get())};
    return true;
}

}  // namespace

Result<LoadedModule> load_webview_loader() {
    HMODULE module = LoadLibraryExW(kWebViewLoaderName, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    if (module == nullptr) return std::unexpected(last_os_error());
    return LoadedModule(module);
}

Result<webview2::Runtime> find_installed_runtime() {
    auto program = executable_path();
    if (!program) return std::unexpected(program.error());
    const auto separator = program->find_last_of("\\/");
    const webview2::Program self{
        separator == std::string::npos ? *program : program->substr(separator + 1),
        separator == std::string::npos ? std::string() : program->substr(0, separator)};
    SystemSearch system;
    return webview2::find_runtime(system, self);
}

bool webview_runtime_present() {
    // Microsoft's loader, when it lies beside the program and is one, judges
    // alone; a missing file, one that does not load, or one without the
    // loader's exports leaves it to the built-in search.
    if (auto loader = load_webview_loader()) {
        if (const auto answer = ask_loader(std::move(*loader))) return *answer;
    }
    auto runtime = find_installed_runtime();
    if (!runtime) return false;
    // By full path; what it needs is looked for in its own folder, then in
    // the system folder and the program's (never the current folder or PATH).
    HMODULE module = LoadLibraryExW(widen(runtime->client_library).c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (module == nullptr) return false;
    LoadedModule client(module);
    const auto entry = wv2::loader_function<ClientEnvironmentFunction>(
        GetProcAddress(client.get(), kClientEnvironmentEntry));
    if (entry == nullptr) return false;
    kept() = Kept{LoadedModule(), std::move(client), entry, runtime->kind,
                  widen(webview2::version_text(*runtime))};
    return true;
}

std::wstring webview_runtime_version() {
    return kept().version;
}

Result<wv2::CreateCoreWebView2EnvironmentWithOptionsFunction> environment_entry() {
    const Kept& state = kept();
    if (state.client_entry != nullptr) return &create_through_client;
    if (!state.loader) return fail("no web view runtime has been found");
    const auto create = wv2::loader_function<wv2::CreateCoreWebView2EnvironmentWithOptionsFunction>(
        GetProcAddress(state.loader.get(), wv2::kCreateCoreWebView2EnvironmentWithOptions));
    if (create == nullptr) return std::unexpected(last_os_error());
    return create;
}

}  // namespace tamo::platform::win32
