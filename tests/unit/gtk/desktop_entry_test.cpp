// The Desktop Entry pieces: Exec quoting, value escapes, lists, reading a
// group, and the XDG base folders.
#include <string>

#include <gtest/gtest.h>

#include "platform/gtk/gtk_desktop_entry.hpp"
#include "platform/gtk/gtk_xdg_dirs.hpp"

namespace tamo::platform::gtk {
namespace {

// Pins the text rules of desktop entries with tables of literal input and output. Two layers stay
// apart: quote_exec_arg builds one quoted Exec argument, and escape_value turns a value into the
// form the file holds, so Exec text goes through both in that order. Lists add a third step,
// splitting and joining at semicolons. The XDG tests pass the folder values as plain arguments, so
// no environment variable has to be set.
TEST(DesktopEntry, ExecArgumentsAreQuotedThenEscaped) {
    struct Case {
        std::string arg;
        std::string in_file;  // the Exec value as the file holds it
    } cases[] = {
        {"/opt/Tamo/tamo", R"("/opt/Tamo/tamo")"},
        {"/home/me/My Apps/tamo", R"("/home/me/My Apps/tamo")"},
        // Backslashes of the quoting are escaped again as values.
        {R"(/a"b)", R"("/a\\"b")"},
        {"/a`b$c", R"("/a\\`b\\$c")"},
        {R"(/a\b)", R"("/a\\\\b")"},
        {"/100%/tamo", R"("/100%%/tamo")"},
        {"", R"("")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escape_value(quote_exec_arg(c.arg)), c.in_file) << c.arg;
        // Undoing the value escapes must give back the quoted argument, not the raw one: the
        // quoting is a separate layer that stays in place.
        EXPECT_EQ(unescape_value(c.in_file), quote_exec_arg(c.arg)) << c.arg;
    }
}

TEST(DesktopEntry, ValueEscapesRoundTrip) {
    struct Case {
        std::string value;
        std::string escaped;
    } cases[] = {
        {"plain", "plain"},
        {"a\\b", "a\\\\b"},
        {"line\nbreak\ttab\rcr", "line\\nbreak\\ttab\\rcr"},
        {" both ends ", "\\sboth ends\\s"},
        {"Тамо", "Тамо"},
    };
    for (const auto& c : cases) {
        // Only spaces at the ends become \s, since a reader would trim them; the space inside "
        // both ends " is left as it is.
        EXPECT_EQ(escape_value(c.value), c.escaped) << c.value;
        EXPECT_EQ(unescape_value(c.escaped), c.value) << c.escaped;
    }
    EXPECT_EQ(unescape_value(R"(a\;b\x\)"), R"(a\;b\x\)");  // not general escapes: kept
}

TEST(DesktopEntry, ListsSplitAtUnescapedSemicolons) {
    EXPECT_EQ(split_list("x-scheme-handler/tamo;"), std::vector<std::string>{"x-scheme-handler/tamo"});
    EXPECT_EQ(split_list("a;b"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(split_list(";;a;;"), std::vector<std::string>{"a"});
    // The list is split in its file form and each item is unescaped afterwards. Unescaping first
    // would turn \; into a separator and cut "a;b" in two.
    EXPECT_EQ(split_list(R"(a\;b;c\sd;)"), (std::vector<std::string>{"a;b", "c d"}));
    EXPECT_EQ(split_list(""), std::vector<std::string>{});

    const std::vector<std::string> items{"a;b", "x-scheme-handler/tamo", "back\\slash"};
    EXPECT_EQ(join_list(items), R"(a\;b;x-scheme-handler/tamo;back\\slash;)");
    EXPECT_EQ(split_list(join_list(items)), items);
}

TEST(DesktopEntry, ReadsOnlyTheNamedGroup) {
    const std::string text =
        "# comment\n"
        "\n"
        "[Desktop Entry]\r\n"
        "Type=Application\n"
        "Name = Tamo  \n"
        "Name[ru]=Тамо\n"
        "Exec=\"/opt/tamo\"\n"
        "Exec=\"/usr/bin/tamo\"\n"
        "not a key line\n"
        "  # indented comment\n"
        "Empty=\n"
        "[Desktop Action quit]\n"
        "Hidden=true\n"
        "[Desktop Entry]\n"
        "Later=yes\n";
    const auto keys = read_group(text);
    ASSERT_TRUE(keys.has_value());
    // Spaces around "=" and the carriage return are dropped, the later Exec wins, and the
    // localized name is a key of its own. The second [Desktop Entry] group is merged in, hence
    // Later, while Hidden belongs to another group and stays out.
    EXPECT_EQ(*keys, (EntryKeys{{"Type", "Application"},
                                {"Name", "Tamo"},
                                {"Name[ru]", "Тамо"},
                                {"Exec", "\"/usr/bin/tamo\""},
                                {"Empty", ""},
                                {"Later", "yes"}}));
    EXPECT_FALSE(read_group("Type=Application\n").has_value());
    EXPECT_FALSE(read_group("[Desktop Entry\nType=Application\n").has_value());
    EXPECT_FALSE(read_group("").has_value());
    // A header without keys gives an empty map, which differs from the missing value for text that
    // has no such group.
    EXPECT_EQ(read_group("[Desktop Entry]"), EntryKeys{});
}

TEST(DesktopEntry, Booleans) {
    EXPECT_EQ(parse_bool("true"), true);
    EXPECT_EQ(parse_bool("1"), true);
    EXPECT_EQ(parse_bool("false "), false);
    EXPECT_EQ(parse_bool("0"), false);
    // The match is case-sensitive, and an unknown word gives no value instead of false.
    EXPECT_EQ(parse_bool("False"), std::nullopt);
    EXPECT_EQ(parse_bool("yes"), std::nullopt);
}

TEST(XdgDirs, HomeFoldersIgnoreUnsetEmptyAndRelativeValues) {
    EXPECT_EQ(xdg_home("/x/config", "/home/me", ".config"), std::filesystem::path("/x/config"));
    EXPECT_EQ(xdg_home("/x/config", nullptr, ".config"), std::filesystem::path("/x/config"));
    for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative", "~/config"}) {
        EXPECT_EQ(xdg_home(ignored, "/home/me", ".local/share"),
                  std::filesystem::path("/home/me/.local/share"));
    }
    EXPECT_FALSE(xdg_home(nullptr, nullptr, ".config").has_value());
    EXPECT_FALSE(xdg_home("relative", "also/relative", ".config").has_value());
}

TEST(XdgDirs, FolderListsDropRelativeEntries) {
    using Paths = std::vector<std::filesystem::path>;
    EXPECT_EQ(xdg_dirs("/a:/b", "/f"), (Paths{"/a", "/b"}));
    EXPECT_EQ(xdg_dirs("rel::/b:", "/f"), (Paths{"/b"}));
    EXPECT_EQ(xdg_dirs(nullptr, "/usr/local/share:/usr/share"), (Paths{"/usr/local/share", "/usr/share"}));
    EXPECT_EQ(xdg_dirs("", "/f"), (Paths{"/f"}));
    // The fallback also applies when filtering leaves nothing, not just when the variable is unset
    // or empty.
    EXPECT_EQ(xdg_dirs("rel", "/f"), (Paths{"/f"}));
}

}  // namespace
}  // namespace tamo::platform::gtk
