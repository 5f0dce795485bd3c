/*
 * Picks the WebView2 runtime to start, reading the system only through SearchSystem. An overriding
 * browser folder settles the result, good or bad; otherwise find_runtime walks the wanted channels
 * and both hives and takes the first candidate that installed_runtime accepts. Candidates that
 * were found but rejected leave their reason in a shared list, which ends up in the final error.
 * The version comes from the client file's version resource for a fixed folder, but from the
 * folder's name for an installed runtime.
 */
#include "webview2/runtime_search.hpp"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

namespace tamo::webview2 {
namespace {

using registry::Hive;

constexpr std::array<Hive, 2> kMachineThenUser{Hive::LocalMachine, Hive::CurrentUser};

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// "C:\..." or "\\server\share\...": the client library is loaded by full
// path only, never found through a search path.
bool is_absolute(std::string_view path) {
    // The separator after the colon is required: "C:rt" depends on the drive's current folder and
    // so is not absolute.
    if (path.size() >= 3 && path[1] == ':' && is_separator(path[2])) {
        const char drive = lower(path[0]);
        return drive >= 'a' && drive <= 'z';
    }
    return path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]);
}

// Stops at three characters so that "C:\" keeps its separator; a bare "C:" would no longer be a
// full path.
std::string without_trailing_separators(std::string path) {
    while (path.size() > 3 && is_separator(path.back())) path.pop_back();
    return path;
}

std::string joined(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (!out.empty() && !is_separator(out.back())) out += '\\';
    return out + std::string(name);
}

std::string last_component(std::string_view path) {
    const auto at = path.find_last_of("\\/");
    return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

// The first value a policy has for this program: the machine's before the
// user's, the program's own name before "*". An empty one ends the look-up
// too, and means no value (Microsoft's loader, with an empty value for the
// program and a folder for "*", starts the installed runtime: observed).
std::optional<std::string> policy_for(SearchSystem& system, std::string_view key, const Program& program) {
    // The hive is the outer loop, so the machine's "*" value wins over a user's value for this
    // very program.
    for (const Hive hive : kMachineThenUser) {
        for (const std::string_view name : {std::string_view(program.file_name), std::string_view("*")}) {
            // In the registry an empty value name means the key's default value, which names no
            // program.
            if (name.empty()) continue;
            if (auto value = system.policy_value(hive, key, name)) {
                if (value->empty()) return std::nullopt;
                return value;
            }
        }
    }
    return std::nullopt;
}

// The variable when set to something, else the policy.
std::optional<std::string> override_of(SearchSystem& system, std::string_view variable,
                                       std::string_view policy, const Program& program) {
    // An empty variable counts as unset and lets the policy decide, whereas an empty policy value
    // ends the look-up.
    if (auto value = system.variable(variable); value && !value->empty()) return value;
    return policy_for(system, policy, program);
}

// Checks the one given folder and fails if it will not do, with no fallback to the installed
// runtimes. With the program in "C:\tamo", a folder "rt" becomes "C:\tamo\rt".
Result<Runtime> fixed_runtime(SearchSystem& system, std::string folder, const Program& program) {
    if (!is_absolute(folder)) folder = joined(program.folder, folder);
    folder = without_trailing_separators(std::move(folder));
    const std::string client = joined(folder, kClientLibrary);
    // Tested again after joining, since an empty or relative program folder still leaves a
    // relative path.
    if (!is_absolute(client) || !system.file_exists(client)) {
        return fail("the browser folder " + folder + " has no " + kClientLibrary);
    }
    const auto version_text = system.file_version(client);
    const auto version = version_text ? read_version(*version_text) : std::nullopt;
    if (!version) return fail(client + " names no version");
    if (!new_enough(*version)) {
        return fail("the WebView2 runtime in " + folder + " is " + *version_text + ", not newer than " +
                    to_string(kOldestRefusedVersion));
    }
    // The hive is only a filler here, as no registry key led to this folder; the empty channel
    // marks that.
    return Runtime{folder, client, *version_text, RuntimeKind::Fixed, std::nullopt, Hive::LocalMachine};
}

// The runtime Edge Update installed for one channel in one hive, if it is
// there, whole and new enough.
std::optional<Runtime> installed_runtime(SearchSystem& system, const ChannelId& channel, Hive hive,
                                         std::vector<std::string>& passed_over) {
    const std::string key = std::string(kClientStateKey) + std::string(channel.app_id);
    auto folder = system.update_value(hive, key, kClientStateFolderValue);
    // A channel that is simply not installed is no rejection, so it is not listed in passed_over.
    if (!folder || folder->empty()) return std::nullopt;
    std::string path = without_trailing_separators(*folder);
    if (!is_absolute(path)) {
        passed_over.push_back(path + " (not a full path)");
        return std::nullopt;
    }
    // Relies on the trailing separators being gone; otherwise the last component of
    // "C:\rt\143.0.3650.58\" would be empty.
    const std::string version_text = last_component(path);
    const auto version = read_version(version_text);
    if (!version) {
        passed_over.push_back(path + " (no version)");
        return std::nullopt;
    }
    if (!new_enough(*version)) {
        passed_over.push_back(path + " (not newer than " + to_string(kOldestRefusedVersion) + ")");
        return std::nullopt;
    }
    std::string client = joined(path, kClientLibrary);
    if (!system.file_exists(client)) {
        passed_over.push_back(path + " (no " + kClientLibrary + ")");
        return std::nullopt;
    }
    return Runtime{std::move(path),        std::move(client), version_text,
                   RuntimeKind::Installed, channel.channel,   hive};
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
    Version version;
    std::size_t part = 0;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    while (true) {
        if (at == end || *at < '0' || *at > '9') return std::nullopt;
        const auto [next, error] = std::from_chars(at, end, version.parts[part]);
        // A part above 4294967295 ends up here, as from_chars reports it out of range.
        if (error != std::errc()) return std::nullopt;
        at = next;
        if (++part == version.parts.size()) break;
        // "1.2.3" fails here, with a fourth part still due; "1.2.3.4.5" leaves the loop after the
        // 4 and fails on the rest.
        if (at == end || *at != '.') return std::nullopt;
        ++at;
    }
    if (at != end) return std::nullopt;
    return version;
}

std::optional<Version> read_version(std::string_view text) {
    constexpr std::uint64_t kWrap = std::uint64_t{1} << 32;
    Version version;
    std::size_t at = 0;
    for (std::size_t part = 0; part < version.parts.size(); ++part) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        bool negative = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
        const std::size_t digits = at;
        std::uint64_t value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            // Clamping at each digit keeps the value below 2^32, so the next multiplication by 10
            // cannot overflow 64 bits however long the number is. 4294967296 is read as
            // 4294967295.
            value =
                std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(text[at] - '0'), kWrap - 1);
            ++at;
        }
        // No digits in the first part means no version at all; in a later one the remaining parts
        // keep their 0, so "143." is 143.0.0.0.
        if (at == digits) {
            if (part == 0) return std::nullopt;
            break;
        }
        // "-1" becomes 4294967295.
        if (negative && value != 0) value = kWrap - value;
        version.parts[part] = static_cast<std::uint32_t>(value);
        if (at >= text.size() || text[at] != '.') break;
        ++at;
    }
    return version;
}

std::string to_string(const Version& version) {
    std::string out;
    for (std::size_t i = 0; i < version.parts.size(); ++i) {
        if (i > 0) out += '.';
        out += std::to_string(version.parts[i]);
    }
    return out;
}

std::string version_text(const Runtime& runtime) {
    // A fixed folder has no channel and is named like the stable runtime, without a suffix.
    switch (runtime.channel.value_or(Channel::Stable)) {
        case Channel::Stable:
            return runtime.version;
        case Channel::Beta:
            return runtime.version + " beta";
        case Channel::Dev:
            return runtime.version + " dev";
        case Channel::Canary:
            return runtime.version + " canary";
    }
    return runtime.version;
}

std::uint8_t release_channels(std::optional<std::string_view> value) {
    // The bits of all four channels, 1 << 0 to 1 << 3.
    if (!value) return 0x0F;
    std::uint8_t channels = 0;
    std::size_t at = 0;
    // The "<=" lets the empty entry after a final comma count: "2," gives bit 4 for Dev and bit 1
    // for Stable, 5 in all. The loop runs at least once, so the set is never empty.
    while (at <= value->size()) {
        const std::size_t end = std::min(value->find(',', at), value->size());
        std::string_view entry = value->substr(at, end - at);
        while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
        while (!entry.empty() && entry.back() == ' ') entry.remove_suffix(1);
        // An entry that is no channel's number counts as the stable runtime.
        const unsigned channel = entry.size() == 1 && entry[0] >= '0' && entry[0] <= '3'
                                     ? static_cast<unsigned>(entry[0] - '0')
                                     : 0u;
        channels = static_cast<std::uint8_t>(channels | (1u << channel));
        // With no comma left, end is the text's size, and stepping past it ends the loop.
        at = end + 1;
    }
    return channels;
}

std::array<ChannelId, 4> channel_order(bool least_stable_first) {
    auto order = kChannels;
    if (least_stable_first) std::reverse(order.begin(), order.end());
    return order;
}

Result<Runtime> find_runtime(SearchSystem& system, const Program& program) {
    // Decided before any channel setting is read, because a given folder makes them irrelevant.
    if (auto folder = override_of(system, kBrowserFolderVariable, kBrowserFolderPolicy, program)) {
        return fixed_runtime(system, std::move(*folder), program);
    }
    const auto preference =
        override_of(system, kChannelPreferenceVariable, kChannelPreferencePolicy, program);
    const auto search_kind =
        override_of(system, kChannelSearchKindVariable, kChannelSearchKindPolicy, program);
    const std::uint8_t wanted =
        release_channels(override_of(system, kReleaseChannelsVariable, kReleaseChannelsPolicy, program));
    std::vector<std::string> passed_over;
    // The newer setting, when given, decides alone (Microsoft's loader with
    // WEBVIEW2_RELEASE_CHANNEL_PREFERENCE=1 and WEBVIEW2_CHANNEL_SEARCH_KIND=0
    // takes the stable runtime, observed).
    const bool least_stable_first = search_kind ? *search_kind == "1" : preference == "1";
    // The channel outranks the hive: in the default order a user's stable runtime is taken before
    // a machine-wide Beta.
    for (const ChannelId& channel : channel_order(least_stable_first)) {
        if ((wanted & (1u << static_cast<unsigned>(channel.channel))) == 0) continue;
        for (const Hive hive : kMachineThenUser) {
            if (auto runtime = installed_runtime(system, channel, hive, passed_over))
                return std::move(*runtime);
        }
    }
    std::string message = "no WebView2 runtime is installed";
    if (!passed_over.empty()) {
        message += "; passed over:";
        for (const auto& entry : passed_over) message += " " + entry + ";";
        // Each entry adds its own ";", so the last one is dropped: "; passed over: A; B".
        message.pop_back();
    }
    return fail(message);
}

}  // namespace tamo::webview2
