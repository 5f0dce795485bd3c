#pragma once
// Where the installed WebView2 runtime is, found the way Microsoft's loader
// library (WebView2Loader.dll, which the shell does not ship) finds it, so
// that the shell can start the browser through the runtime's own client
// library. The rules live here; what they read (environment variables,
// registry values, files) comes through SearchSystem, which the win32 backend
// implements on the real system and the tests as a table.
//
// The steps, and what each follows:
//  1. A browser folder given by the environment variable
//     WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, else by the group policy
//     Software\Policies\Microsoft\Edge\WebView2\BrowserExecutableFolder
//     (machine's, then user's; value named after the program's file name,
//     then "*"), replaces the search: that folder or nothing (Microsoft's
//     CreateCoreWebView2EnvironmentWithOptions reference, its "set preview
//     channel" guide and the WebView2 policy reference). A relative folder
//     is taken from the program's folder. Microsoft's reference says a folder
//     under "\Edge\Application\" is refused; its loader (SDK 1.0.3719.77)
//     starts one all the same, by argument, variable and policy, so this
//     search does too.
//  2. Otherwise the release channels are tried most stable first (WebView2
//     Runtime, Beta, Dev, Canary), or the other way round when
//     WEBVIEW2_RELEASE_CHANNEL_PREFERENCE, else the ReleaseChannelPreference
//     policy, or the newer WEBVIEW2_CHANNEL_SEARCH_KIND, else the
//     ChannelSearchKind policy, is "1" (the newer, when given, decides
//     alone); only the channels that
//     WEBVIEW2_RELEASE_CHANNELS, else the ReleaseChannels policy, names are
//     tried (same references; Microsoft's loader was seen to follow both
//     generations). Their ids are Edge Update's
//     application ids (Microsoft's Edge update policy reference and its
//     "detect an installed runtime" guide).
//  3. In each channel the machine-wide install, then the user's (Microsoft's
//     reference: "first at the machine level, and then per user"), as Edge
//     Update's ClientState key of the channel names it in its "EBWebView"
//     value: the runtime's version folder, whose name is its version. Edge
//     Update keeps the machine's keys in the registry's 32-bit view. (Not
//     documented by Microsoft; what open-source loaders that do the same,
//     webview/webview's and Wails', rely on.)
//  4. The client library is <folder>\EBWebView\x64\EmbeddedBrowserWebView.dll
//     and must be there (the same peers); a fixed folder's version is that
//     file's product version string, as Microsoft's loader reads it (its
//     version resource's StringFileInfo\040904B0\ProductVersion, observed),
//     not its numeric file version. Versions are read as the loader reads
//     them (read_version), and named as found.
//  5. A runtime not newer than kOldestRefusedVersion does not count, and the
//     next candidate is tried, as Microsoft's loader does (observed with SDK
//     1.0.3719.77: 86.0.616.0 itself is refused, 86.0.616.1 taken). Edge
//     Update's Clients\{id} "pv" value plays no part: the loader goes by the
//     folder's name alone (observed).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "registry/registry.hpp"

namespace tamo::webview2 {

// A runtime version: four decimal numbers, "143.0.3650.58".
struct Version {
    std::array<std::uint32_t, 4> parts{};

    friend auto operator<=>(const Version&, const Version&) = default;
    friend bool operator==(const Version&, const Version&) = default;
};

// Exactly four parts of decimal digits joined by dots; none for anything
// else (a channel suffix, a sign, a part too large for 32 bits).
std::optional<Version> parse_version(std::string_view text);
std::string to_string(const Version& version);

// A version read as Microsoft's loader reads a runtime's (its
// CompareBrowserVersions, observed): up to four dot-separated numbers, each
// after optional blanks and sign, a missing part 0, and the first character
// that does not fit ends the reading ("143.0.3650.58 custom" is
// 143.0.3650.58, "143.0.3650" is 143.0.3650.0); none when the text does not
// start with a number. A number too large for 32 bits counts as the
// largest, and a negative one as 2^32 less its size, as the C library's
// unsigned conversion gives it.
std::optional<Version> read_version(std::string_view text);

// Runtimes up to this one are refused. The host needs only
// ICoreWebView2Environment, ICoreWebView2Controller, ICoreWebView2 and
// ICoreWebView2Settings, and the events and options it takes from them, all
// from the first release SDK, 1.0.622.22, whose release notes require runtime
// 86.0.616.0 or later; Microsoft's loader itself refuses 86.0.616.0 and
// everything older, and starts 86.0.616.1, so the search draws the same line.
// Newer interfaces (the numbered settings, the controller's and web view's
// later versions) are asked for where they are used and skipped when
// missing, so they raise nothing here.
inline constexpr Version kOldestRefusedVersion{{86, 0, 616, 0}};

// Whether a runtime of this version is started at all.
constexpr bool new_enough(const Version& version) {
    return version > kOldestRefusedVersion;
}

enum class Channel : std::uint8_t { Stable, Beta, Dev, Canary };

struct ChannelId {
    Channel channel;
    std::string_view name;
    std::string_view app_id;  // Edge Update's id of the channel
};

// Most stable first.
inline constexpr std::array<ChannelId, 4> kChannels{{
    {Channel::Stable, "WebView2 Runtime", "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"},
    {Channel::Beta, "Beta", "{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}"},
    {Channel::Dev, "Dev", "{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}"},
    {Channel::Canary, "Canary", "{65C35B14-6C1D-4122-AC46-7148CC9D6497}"},
}};

// The order the channels are tried in.
std::array<ChannelId, 4> channel_order(bool least_stable_first);

inline constexpr char kBrowserFolderVariable[] = "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";
inline constexpr char kChannelPreferenceVariable[] = "WEBVIEW2_RELEASE_CHANNEL_PREFERENCE";
inline constexpr char kBrowserFolderPolicy[] =
    "Software\\Policies\\Microsoft\\Edge\\WebView2\\BrowserExecutableFolder";
inline constexpr char kChannelPreferencePolicy[] =
    "Software\\Policies\\Microsoft\\Edge\\WebView2\\ReleaseChannelPreference";
// The newer pair: the search order ("1": least stable first) and the
// channels to search at all ("0,2": the runtime and Dev; each entry a
// channel's number, Stable 0 to Canary 3, anything else Stable).
inline constexpr char kChannelSearchKindVariable[] = "WEBVIEW2_CHANNEL_SEARCH_KIND";
inline constexpr char kChannelSearchKindPolicy[] =
    "Software\\Policies\\Microsoft\\Edge\\WebView2\\ChannelSearchKind";
inline constexpr char kReleaseChannelsVariable[] = "WEBVIEW2_RELEASE_CHANNELS";
inline constexpr char kReleaseChannelsPolicy[] =
    "Software\\Policies\\Microsoft\\Edge\\WebView2\\ReleaseChannels";

// The channels a WEBVIEW2_RELEASE_CHANNELS / ReleaseChannels value names, as
// a set of Channel bits (1 << Channel); every channel when none is given.
std::uint8_t release_channels(std::optional<std::string_view> value);
inline constexpr char kClientStateKey[] = "Software\\Microsoft\\EdgeUpdate\\ClientState\\";
inline constexpr char kClientStateFolderValue[] = "EBWebView";
// The x64 client: the shell is built for x86-64 only.
inline constexpr char kClientLibrary[] = "EBWebView\\x64\\EmbeddedBrowserWebView.dll";

// How the client library is told where its runtime came from (the first
// numbers of its environment entry point's runtime argument).
enum class RuntimeKind : std::int32_t { Installed = 0, Fixed = 1 };

struct Runtime {
    std::string folder;          // the version folder, or the fixed folder
    std::string client_library;  // full path
    std::string version;         // as found: "143.0.3650.58"
    RuntimeKind kind = RuntimeKind::Installed;
    std::optional<Channel> channel;                      // none for a fixed folder
    registry::Hive hive = registry::Hive::LocalMachine;  // where an installed one was found

    friend bool operator==(const Runtime&, const Runtime&) = default;
};

// The version as Microsoft's loader names it: the version, then, for a
// channel other than the stable runtime, a space and its lower-case name
// ("144.0.3700.1 beta", "146.0.3800.0 canary"); a fixed folder's has none.
std::string version_text(const Runtime& runtime);

// What the search reads. Every method answers "none" for anything missing or
// unreadable: a runtime that cannot be read is a runtime that is not there.
class SearchSystem {
public:
    virtual ~SearchSystem() = default;
    // An environment variable of this process.
    virtual std::optional<std::string> variable(std::string_view name) = 0;
    // A string value of Edge Update's keys, in the registry's 32-bit view.
    virtual std::optional<std::string> update_value(registry::Hive hive, std::string_view key,
                                                    std::string_view name) = 0;
    // A string value of a policy key.
    virtual std::optional<std::string> policy_value(registry::Hive hive, std::string_view key,
                                                    std::string_view name) = 0;
    // Whether a file (not a folder) is at this full path.
    virtual bool file_exists(std::string_view path) = 0;
    // The product version string of a file's version resource
    // (StringFileInfo\040904B0\ProductVersion), as written there.
    virtual std::optional<std::string> file_version(std::string_view path) = 0;
};

struct Program {
    std::string file_name;  // "tamo.exe": the policies' value name
    std::string folder;     // for a relative browser folder
};

// The runtime to start, or the reason there is none.
Result<Runtime> find_runtime(SearchSystem& system, const Program& program);

}  // namespace tamo::webview2
