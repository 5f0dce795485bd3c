// The rules by which the Windows shell finds the installed WebView2 runtime,
// against a table of what the system would answer.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "webview2/runtime_search.hpp"

namespace tamo::webview2 {
namespace {

using registry::Hive;

// Appended to kClientStateKey, this gives the key under which the tests put a stable install.
constexpr char kStableId[] = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr char kCanaryId[] = "{65C35B14-6C1D-4122-AC46-7148CC9D6497}";
// The roots end in a separator so that a version can be appended directly. The override test also
// uses this one as a prefix to tell an installed runtime from a fixed folder.
constexpr char kMachineRoot[] = "C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\";
constexpr char kUserRoot[] = "C:\\Users\\u\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\";
constexpr char kCanaryRoot[] = "C:\\Users\\u\\AppData\\Local\\Microsoft\\Edge SxS\\Application\\";
constexpr char kFixed[] = "D:\\Runtimes\\Fixed";
// This lies under Edge, not EdgeWebView, so it does not start with kMachineRoot and counts as a
// fixed folder in the override test.
constexpr char kEdgeFolder[] = "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\143.0.3650.58";

// Answers the search from tables that a test fills in before it calls find_runtime, so the outcome
// does not depend on what is installed on the machine. A key that is not in a table gives nullopt,
// while an entry holding "" is a value that is present but empty. The search treats the two
// differently in places, so the tables must keep them apart.
class TableSystem final : public SearchSystem {
public:
    std::map<std::string, std::string> variables;
    // Keyed by hive, key path and value name. Policies have a table of their own, so a value
    // stored in one cannot answer a look-up meant for the other.
    std::map<std::tuple<Hive, std::string, std::string>, std::string> update_values;
    std::map<std::tuple<Hive, std::string, std::string>, std::string> policy_values;
    // Paths match as exact text, with no folding of case and no joining of doubled separators, so
    // the search has to ask for precisely the path entered here.
    std::set<std::string> files;
    // Keyed by the path of the client library. A file can be in files and have no entry here,
    // which stands for a library without version information.
    std::map<std::string, std::string> versions;

    // What Edge Update leaves for one channel's install: the version folder
    // in ClientState, the client library inside it.
    void install(Hive hive, const std::string& app_id, const std::string& folder, bool with_library = true) {
        // No file version is recorded for an install, so the search can learn the version of an
        // installed runtime only from its folder name.
        update_values[{hive, std::string(kClientStateKey) + app_id, "EBWebView"}] = folder;
        // Without the library the value still points at the folder, as for an install that is no
        // longer whole.
        if (with_library) files.insert(folder + "\\" + kClientLibrary);
    }
    // A fixed runtime has no update value. Its version comes from the library file, since a folder
    // name such as "Fixed" does not tell it.
    void fixed(const std::string& folder, const std::string& version) {
        files.insert(folder + "\\" + kClientLibrary);
        versions[folder + "\\" + kClientLibrary] = version;
    }

    std::optional<std::string> variable(std::string_view name) override {
        return find(variables, std::string(name));
    }
    std::optional<std::string> update_value(Hive hive, std::string_view key, std::string_view name) override {
        return find(update_values, {hive, std::string(key), std::string(name)});
    }
    std::optional<std::string> policy_value(Hive hive, std::string_view key, std::string_view name) override {
        return find(policy_values, {hive, std::string(key), std::string(name)});
    }
    bool file_exists(std::string_view path) override { return files.contains(std::string(path)); }
    std::optional<std::string> file_version(std::string_view path) override {
        return find(versions, std::string(path));
    }

private:
    // The key type is taken from the map and not deduced from the argument, which lets the callers
    // above pass a braced list for the tuple keys. The result is a copy, so it stays valid if the
    // table changes.
    template <class Map>
    static std::optional<std::string> find(const Map& map, const typename Map::key_type& key) {
        const auto it = map.find(key);
        if (it == map.end()) return std::nullopt;
        return it->second;
    }
};

// The name is what per-program policies are matched against, and the folder is where a relative
// browser folder starts.
const Program kProgram{"tamo.exe", "C:\\Users\\u\\AppData\\Local\\Programs\\Tamo"};

TEST(WebView2Version, ParsesFourDecimalPartsOnly) {
    struct Case {
        const char* text;
        std::optional<Version> expected;
    };
    // 4294967295 is the largest 32-bit number, and one more is refused instead of wrapping round
    // to 0. Signs, blanks, empty parts and trailing text are refused too, all of which
    // read_version below puts up with in some form.
    const Case cases[] = {
        {"143.0.3650.58", Version{{143, 0, 3650, 58}}},
        {"86.0.616.0", Version{{86, 0, 616, 0}}},
        {"4294967295.0.0.0", Version{{4294967295u, 0, 0, 0}}},
        {"4294967296.0.0.0", std::nullopt},
        {"143.0.3650", std::nullopt},
        {"143.0.3650.58.1", std::nullopt},
        {"143.0.3650.58 beta", std::nullopt},
        {"143..3650.58", std::nullopt},
        {"+143.0.3650.58", std::nullopt},
        {" 143.0.3650.58", std::nullopt},
        {"143.0.3650.", std::nullopt},
        {"a.b.c.d", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_version(c.text), c.expected);
    }
}

TEST(WebView2Version, ComparesPartByPartAsNumbers) {
    // The result is dereferenced unchecked, so v may only be given text that parse_version
    // accepts.
    const auto v = [](const char* text) { return *parse_version(text); };
    // The third part decides, 615 against 616, before the 99 is looked at. The bound itself is
    // refused, so a usable version must be strictly greater than it.
    EXPECT_LT(v("86.0.615.99"), kOldestRefusedVersion);
    EXPECT_EQ(v("86.0.616.0"), kOldestRefusedVersion);
    EXPECT_GT(v("86.0.616.1"), kOldestRefusedVersion);
    // Microsoft's loader refuses 86.0.616.0 itself and takes 86.0.616.1.
    EXPECT_FALSE(new_enough(v("86.0.616.0")));
    EXPECT_TRUE(new_enough(v("86.0.616.1")));
    // A lower first part cannot be made up for by higher later ones.
    EXPECT_FALSE(new_enough(v("85.99.99.99")));
    EXPECT_GT(v("100.0.0.0"), v("99.9.9999.9999"));  // not as text
    EXPECT_LT(v("9.0.0.0"), v("10.0.0.0"));
    EXPECT_EQ(to_string(v("143.0.3650.58")), "143.0.3650.58");
}

// As Microsoft's loader's CompareBrowserVersions reads them (each row
// observed against it under Wine).
TEST(WebView2Version, ReadsAVersionAsMicrosoftsLoaderDoes) {
    struct Case {
        const char* text;
        std::optional<Version> expected;
    };
    // Each part skips leading blanks, takes a sign and then digits, and reading goes on only if a
    // dot follows directly. "1.2.3x.4" therefore stops at the x with 3 read and leaves the last
    // part 0, and "0x90" gives 0. A fifth part is ignored. -1 and a number too large for 64 bits
    // both end as 4294967295. Only a first part without a number gives nullopt.
    const Case cases[] = {
        {"143.0.3650.58", Version{{143, 0, 3650, 58}}},
        {"143.0.3650.58 custom", Version{{143, 0, 3650, 58}}},
        {"143.0.3650.58 beta", Version{{143, 0, 3650, 58}}},
        {"86.0.616", Version{{86, 0, 616, 0}}},
        {"86.0.616.0.5", Version{{86, 0, 616, 0}}},
        {"1.2.3x.4", Version{{1, 2, 3, 0}}},
        {"1 .2.3.4", Version{{1, 0, 0, 0}}},
        {"1..3.4", Version{{1, 0, 0, 0}}},
        {" 1. 2.3.4", Version{{1, 2, 3, 4}}},
        {"+1.2.3.4", Version{{1, 2, 3, 4}}},
        {"-1.0.0.0", Version{{4294967295u, 0, 0, 0}}},
        {"18446744073709551616.0.0.0", Version{{4294967295u, 0, 0, 0}}},
        {"200abc", Version{{200, 0, 0, 0}}},
        {"0x90.0.0.0", Version{{0, 0, 0, 0}}},
        {"current", std::nullopt},
        {"abc.143.0.1", std::nullopt},
        {".1.2.3.4", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_version(c.text), c.expected);
    }
}

// The flag reverses the whole order and leaves no channel out. Narrowing the channels down is the
// separate job of release_channels.
TEST(WebView2Channels, MostStableFirstUnlessTheLeastStableIsPreferred) {
    std::vector<std::string_view> names;
    for (const auto& c : channel_order(false)) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string_view>{"WebView2 Runtime", "Beta", "Dev", "Canary"}));
    names.clear();
    for (const auto& c : channel_order(true)) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string_view>{"Canary", "Dev", "Beta", "WebView2 Runtime"}));
}

// Which installed runtime the search picks, when anything.
TEST(WebView2Search, PicksTheFirstWholeNewEnoughInstallInChannelThenMachineUserOrder) {
    struct Case {
        const char* name;
        // Fills a system that is empty at the start of each row.
        std::function<void(TableSystem&)> given;
        std::optional<std::string> folder;  // none: no runtime
        // Rows that expect the user's install have to say so; the others rely on this default.
        Hive hive = Hive::LocalMachine;
    };
    // The versions rise as the precedence falls: 143 for the machine, 144 for the user, 145 for
    // the canary. A search that simply took the newest would fail the rows where several are
    // installed.
    const std::string machine = std::string(kMachineRoot) + "143.0.3650.58";
    const std::string user = std::string(kUserRoot) + "144.0.3700.1";
    const std::string canary = std::string(kCanaryRoot) + "145.0.3800.0";
    const Case cases[] = {
        {"nothing installed", [](TableSystem&) {}, std::nullopt},
        {"machine-wide", [&](TableSystem& s) { s.install(Hive::LocalMachine, kStableId, machine); }, machine},
        {"per user", [&](TableSystem& s) { s.install(Hive::CurrentUser, kStableId, user); }, user,
         Hive::CurrentUser},
        {"both: the machine's first, even when older",
         [&](TableSystem& s) {
             s.install(Hive::LocalMachine, kStableId, machine);
             s.install(Hive::CurrentUser, kStableId, user);
         },
         machine},
        {"a trailing separator in the folder",
         [&](TableSystem& s) {
             // install() enters the library with a doubled separator here, because the folder
             // already ends in one. The next line adds the path the search asks for once it has
             // dropped the trailing separator.
             s.install(Hive::LocalMachine, kStableId, machine + "\\");
             s.files.insert(machine + "\\" + kClientLibrary);
         },
         machine},
        {"the machine's without its client library: the user's",
         [&](TableSystem& s) {
             // The value exists but the library does not, so the search must go on to the next
             // hive instead of stopping at the first value it finds.
             s.install(Hive::LocalMachine, kStableId, machine, false);
             s.install(Hive::CurrentUser, kStableId, user);
         },
         user, Hive::CurrentUser},
        {"the machine's older than the minimum: the user's",
         [&](TableSystem& s) {
             s.install(Hive::LocalMachine, kStableId, std::string(kMachineRoot) + "85.0.564.40");
             s.install(Hive::CurrentUser, kStableId, user);
         },
         user, Hive::CurrentUser},
        {"only an old runtime",
         [&](TableSystem& s) {
             // Refused on the third part, 615 being below 616, whatever the fourth is.
             s.install(Hive::LocalMachine, kStableId, std::string(kMachineRoot) + "86.0.615.9");
         },
         std::nullopt},
        {"86.0.616.0, which Microsoft's loader refuses",
         [&](TableSystem& s) {
             s.install(Hive::LocalMachine, kStableId, std::string(kMachineRoot) + "86.0.616.0");
         },
         std::nullopt},
        {"86.0.616.1, the first it takes",
         [&](TableSystem& s) {
             s.install(Hive::LocalMachine, kStableId, std::string(kMachineRoot) + "86.0.616.1");
         },
         std::string(kMachineRoot) + "86.0.616.1"},
        {"an old stable runtime and a new canary",
         [&](TableSystem& s) {
             // The refused stable runtime does not end the search. It moves on to the less stable
             // channels, and there to the user's hive.
             s.install(Hive::LocalMachine, kStableId, std::string(kMachineRoot) + "80.0.1.0");
             s.install(Hive::CurrentUser, kCanaryId, canary);
         },
         canary, Hive::CurrentUser},
        {"stable and canary: stable",
         [&](TableSystem& s) {
             // Entered first and with the higher version, yet the canary loses: the channel
             // decides before either counts.
             s.install(Hive::CurrentUser, kCanaryId, canary);
             s.install(Hive::CurrentUser, kStableId, user);
         },
         user, Hive::CurrentUser},
        {"a folder that is no full path",
         [&](TableSystem& s) {
             // The library is present under this relative path, so only the missing drive can be
             // the reason to refuse it.
             s.install(Hive::LocalMachine, kStableId, "EdgeWebView\\Application\\143.0.3650.58");
         },
         std::nullopt},
        {"a folder not named by a version",
         [&](TableSystem& s) {
             // The library is there as well; the folder is passed over because its last part
             // cannot be read as a version.
             s.install(Hive::LocalMachine, kStableId, std::string(kMachineRoot) + "current");
         },
         std::nullopt},
        {"an empty value", [&](TableSystem& s) { s.install(Hive::LocalMachine, kStableId, ""); },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TableSystem system;
        c.given(system);
        const auto found = find_runtime(system, kProgram);
        if (!c.folder) {
            ASSERT_FALSE(found) << found->folder;
            // Only the start is compared, because the message goes on to list the installs that
            // were passed over, if there were any.
            EXPECT_TRUE(found.error().message.starts_with("no WebView2 runtime is installed"));
            // The checks below dereference c.folder, which is empty in these rows.
            continue;
        }
        ASSERT_TRUE(found) << found.error().message;
        EXPECT_EQ(found->folder, *c.folder);
        EXPECT_EQ(found->client_library, *c.folder + "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
        // The version is the text after the last backslash: for a folder ending in \143.0.3650.58
        // it is 143.0.3650.58.
        EXPECT_EQ(found->version, c.folder->substr(c.folder->rfind('\\') + 1));
        EXPECT_EQ(found->kind, RuntimeKind::Installed);
        EXPECT_EQ(found->hive, c.hive);
    }
}

TEST(WebView2Search, TheChannelPreferenceComesFromTheVariableElseThePolicy) {
    struct Case {
        const char* name;
        std::function<void(TableSystem&)> given;
        Channel expected;
    };
    // The last two arguments are the program the policy is for, with "*" for every program, and
    // its data.
    const auto policy = [](TableSystem& s, Hive hive, const char* name, const char* value) {
        s.policy_values[{hive, kChannelPreferencePolicy, name}] = value;
    };
    // Stable and Canary are both installed in every row, so the channel found shows which order
    // the search followed.
    const Case cases[] = {
        {"none", [](TableSystem&) {}, Channel::Stable},
        {"variable 1", [](TableSystem& s) { s.variables[kChannelPreferenceVariable] = "1"; },
         Channel::Canary},
        {"variable 0", [](TableSystem& s) { s.variables[kChannelPreferenceVariable] = "0"; },
         Channel::Stable},
        {"machine policy for every program", [&](TableSystem& s) { policy(s, Hive::LocalMachine, "*", "1"); },
         Channel::Canary},
        {"user policy for this program",
         [&](TableSystem& s) { policy(s, Hive::CurrentUser, "tamo.exe", "1"); }, Channel::Canary},
        {"a policy for another program",
         [&](TableSystem& s) { policy(s, Hive::CurrentUser, "other.exe", "1"); }, Channel::Stable},
        {"this program's policy before every program's",
         [&](TableSystem& s) {
             // Within one hive the program's own entry comes first, and its "0" is an answer that
             // keeps "*" from being read.
             policy(s, Hive::LocalMachine, "tamo.exe", "0");
             policy(s, Hive::LocalMachine, "*", "1");
         },
         Channel::Stable},
        {"the machine's policy before the user's",
         [&](TableSystem& s) {
             // The hive outranks the closer match: the machine's "*" is used although the user's
             // entry names this very program.
             policy(s, Hive::LocalMachine, "*", "1");
             policy(s, Hive::CurrentUser, "tamo.exe", "0");
         },
         Channel::Canary},
        {"the variable before the policy",
         [&](TableSystem& s) {
             // "0" counts as set, so the policy is not consulted.
             s.variables[kChannelPreferenceVariable] = "0";
             policy(s, Hive::LocalMachine, "*", "1");
         },
         Channel::Stable},
        // The newer generation of the same setting.
        {"search kind variable 1", [](TableSystem& s) { s.variables[kChannelSearchKindVariable] = "1"; },
         Channel::Canary},
        {"search kind policy for every program",
         [](TableSystem& s) {
             // The older setting has no value in this row, so the newer one works by itself.
             s.policy_values[{Hive::LocalMachine, kChannelSearchKindPolicy, "*"}] = "1";
         },
         Channel::Canary},
        {"the newer setting decides over the older",
         [](TableSystem& s) {
             // The two disagree on purpose. If the older one won, Canary would be found.
             s.variables[kChannelPreferenceVariable] = "1";
             s.variables[kChannelSearchKindVariable] = "0";
         },
         Channel::Stable},
        {"only Canary and Dev asked for",
         [](TableSystem& s) { s.variables[kReleaseChannelsVariable] = "3,2"; }, Channel::Canary},
        {"only the runtime and Canary, least stable first",
         [](TableSystem& s) {
             // The two settings work together: the list leaves channels 0 and 3, the runtime and
             // Canary, and the search kind then puts Canary first. With the list alone the runtime
             // would be found.
             s.policy_values[{Hive::CurrentUser, kReleaseChannelsPolicy, "tamo.exe"}] = "0,3";
             s.variables[kChannelSearchKindVariable] = "1";
         },
         Channel::Canary},
        {"an entry that is no channel counts as the runtime",
         [](TableSystem& s) { s.variables[kReleaseChannelsVariable] = "7"; }, Channel::Stable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TableSystem system;
        // The two installs sit in different hives, stable for the machine and Canary for the user,
        // so a preference for Canary also has to reach past the machine's hive.
        system.install(Hive::LocalMachine, kStableId, std::string(kMachineRoot) + "143.0.3650.58");
        system.install(Hive::CurrentUser, kCanaryId, std::string(kCanaryRoot) + "145.0.3800.0");
        c.given(system);
        const auto found = find_runtime(system, kProgram);
        ASSERT_TRUE(found) << found.error().message;
        EXPECT_EQ(found->channel, c.expected);
    }
}

// A browser folder given by the variable or a policy replaces the search:
// that runtime, or none, never the installed one.
TEST(WebView2Search, ABrowserFolderOverrideIsTheRuntimeOrNone) {
    struct Case {
        const char* name;
        std::function<void(TableSystem&)> given;
        std::optional<std::string> folder;  // none: no runtime
        // Looked at only when no runtime is expected. Left empty it would match any message, so
        // such rows should fill it in.
        const char* error_part = "";
    };
    // Policy entries only name the folder. A row that expects the folder to work must also call
    // fixed() for it.
    const auto policy = [](TableSystem& s, Hive hive, const char* name, const std::string& value) {
        s.policy_values[{hive, kBrowserFolderPolicy, name}] = value;
    };
    const Case cases[] = {
        {"the variable",
         [](TableSystem& s) {
             // An override takes both steps: the variable names the folder, and fixed() puts a
             // library with a version in it.
             s.variables[kBrowserFolderVariable] = kFixed;
             s.fixed(kFixed, "120.0.2210.91");
         },
         kFixed},
        {"the variable, empty: the installed runtime",
         [](TableSystem& s) { s.variables[kBrowserFolderVariable] = ""; },
         std::string(kMachineRoot) + "143.0.3650.58"},
        {"a relative folder, from the program's",
         [](TableSystem& s) {
             // The trailing separator is dropped and the rest joined to kProgram.folder, which
             // gives ...\Programs\Tamo\runtime.
             s.variables[kBrowserFolderVariable] = "runtime\\";
             s.fixed(kProgram.folder + "\\runtime", "120.0.2210.91");
         },
         kProgram.folder + "\\runtime"},
        {"the machine's policy for this program",
         [&](TableSystem& s) {
             policy(s, Hive::LocalMachine, "tamo.exe", kFixed);
             s.fixed(kFixed, "120.0.2210.91");
         },
         kFixed},
        {"the user's policy for every program",
         [&](TableSystem& s) {
             // The user's hive and "*" are the last place looked at, so this row passes only if
             // the look-up goes through all the places before it.
             policy(s, Hive::CurrentUser, "*", kFixed);
             s.fixed(kFixed, "120.0.2210.91");
         },
         kFixed},
        {"a policy for another program",
         [&](TableSystem& s) { policy(s, Hive::LocalMachine, "other.exe", kFixed); },
         std::string(kMachineRoot) + "143.0.3650.58"},
        {"an empty value for this program ends the look-up: the installed runtime",
         [&](TableSystem& s) {
             // An empty entry still counts as found, so "*" is not read and no override applies.
             // The fixed folder is complete, so reading on would show up as a different runtime.
             policy(s, Hive::LocalMachine, "tamo.exe", "");
             policy(s, Hive::LocalMachine, "*", kFixed);
             s.fixed(kFixed, "120.0.2210.91");
         },
         std::string(kMachineRoot) + "143.0.3650.58"},
        {"the variable before the policy",
         [&](TableSystem& s) {
             // Both folders hold a usable runtime and the policy's is the newer, so only the order
             // of the sources can decide.
             s.variables[kBrowserFolderVariable] = kFixed;
             s.fixed(kFixed, "120.0.2210.91");
             policy(s, Hive::LocalMachine, "*", "E:\\Other");
             s.fixed("E:\\Other", "130.0.0.0");
         },
         kFixed},
        {"a folder without the client library",
         [](TableSystem& s) { s.variables[kBrowserFolderVariable] = kFixed; }, std::nullopt, "has no"},
        {"a folder with an old runtime",
         [](TableSystem& s) {
             // The minimum version applies to an override too, and the error repeats the bound.
             s.variables[kBrowserFolderVariable] = kFixed;
             s.fixed(kFixed, "85.0.564.40");
         },
         std::nullopt, "not newer than 86.0.616.0"},
        {"a client library without a version",
         [](TableSystem& s) {
             // The file is entered by hand, because fixed() would also give it a version.
             s.variables[kBrowserFolderVariable] = kFixed;
             s.files.insert(std::string(kFixed) + "\\" + kClientLibrary);
         },
         std::nullopt, "names no version"},
        // Microsoft's reference says such a folder is refused; its loader
        // starts it.
        {"a folder under \\Edge\\Application\\",
         [](TableSystem& s) {
             s.variables[kBrowserFolderVariable] = kEdgeFolder;
             s.fixed(kEdgeFolder, "143.0.3650.58");
         },
         std::string(kEdgeFolder)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TableSystem system;
        // A working runtime is installed in every row. Rows that expect none therefore prove that
        // a bad override is not quietly replaced by the installed one.
        system.install(Hive::LocalMachine, kStableId, std::string(kMachineRoot) + "143.0.3650.58");
        c.given(system);
        const auto found = find_runtime(system, kProgram);
        if (!c.folder) {
            ASSERT_FALSE(found) << found->folder;
            // A part of the text is enough here; it tells the reasons for refusal apart without
            // fixing the whole wording.
            EXPECT_NE(found.error().message.find(c.error_part), std::string::npos) << found.error().message;
            continue;
        }
        ASSERT_TRUE(found) << found.error().message;
        EXPECT_EQ(found->folder, *c.folder);
        EXPECT_EQ(found->client_library, *c.folder + "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
        // The expected kind follows from the path: folders under kMachineRoot come from the
        // search, the others from an override.
        EXPECT_EQ(found->kind,
                  c.folder->starts_with(kMachineRoot) ? RuntimeKind::Installed : RuntimeKind::Fixed);
    }
}

// As Microsoft's loader names the runtime it found: the channel after the
// version, except for the stable runtime and a fixed folder.
TEST(WebView2Search, NamesTheVersionAsMicrosoftsLoaderDoes) {
    struct Case {
        // No value stands for a fixed folder, which belongs to no channel and so gets no suffix.
        std::optional<Channel> channel;
        const char* expected;
    };
    const Case cases[] = {
        {Channel::Stable, "143.0.3650.58"},  {Channel::Beta, "143.0.3650.58 beta"},
        {Channel::Dev, "143.0.3650.58 dev"}, {Channel::Canary, "143.0.3650.58 canary"},
        {std::nullopt, "143.0.3650.58"},
    };
    for (const auto& c : cases) {
        // Filled by hand instead of by a search, so the naming is tested apart from how a runtime
        // is found.
        Runtime runtime;
        runtime.version = "143.0.3650.58";
        runtime.channel = c.channel;
        EXPECT_EQ(version_text(runtime), c.expected);
    }
}

// Each number in the list sets the bit of that position: "0,2" gives 1 + 4 = 0x05. No list at all
// means all four channels, 0x0F, but an empty list or an entry that is no number counts as 0 and
// leaves only the stable runtime. A blank after the comma does no harm.
TEST(WebView2Search, OnlyTheReleaseChannelsAskedForAreSearched) {
    EXPECT_EQ(release_channels(std::nullopt), 0x0F);
    EXPECT_EQ(release_channels("0,2"), 0x05);
    EXPECT_EQ(release_channels("2, 0"), 0x05);
    EXPECT_EQ(release_channels("x"), 0x01);
    EXPECT_EQ(release_channels(""), 0x01);
    TableSystem system;
    system.install(Hive::LocalMachine, kStableId, std::string(kMachineRoot) + "143.0.3650.58");
    system.variables[kReleaseChannelsVariable] = "1";  // Beta only, which is not installed
    const auto found = find_runtime(system, kProgram);
    // The stable runtime is installed and new enough, so it is only the list that keeps it from
    // being found.
    EXPECT_FALSE(found);
}

TEST(WebView2Search, SaysWhatItPassedOver) {
    // The two installs fail for different reasons: the machine's has its library but is too old,
    // and the user's is new enough but lacks the library.
    TableSystem system;
    system.install(Hive::LocalMachine, kStableId, std::string(kMachineRoot) + "85.0.564.40");
    system.install(Hive::CurrentUser, kStableId, std::string(kUserRoot) + "143.0.3650.58", false);
    const auto found = find_runtime(system, kProgram);
    ASSERT_FALSE(found);
    // The entries come in search order, the machine's before the user's, each with its own reason
    // and parted by "; ". The text is compared whole, so a change of order or wording shows up
    // here.
    EXPECT_EQ(found.error().message,
              "no WebView2 runtime is installed; passed over: " + std::string(kMachineRoot) +
                  "85.0.564.40 (not newer than 86.0.616.0); " + kUserRoot +
                  "143.0.3650.58 (no EBWebView\\x64\\EmbeddedBrowserWebView.dll)");
}

}  // namespace
}  // namespace tamo::webview2
