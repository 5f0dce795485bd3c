// The shell's access table under the framework's access policy: every
// command of a list against every page address of a list and every label
// pair of a list. Each list says on its own what is allowed; the expectation
// for a combination is that all three are.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/access_table.hpp"
#include "framework/access_policy.hpp"

namespace tamo::app {
namespace {

using fw::AccessRequest;
using fw::AccessTable;

// One value of a list, with whether it is acceptable when everything else about the request is.
struct Case {
    std::string text;
    bool allowed;
};

// The refused ones include real-looking commands of granted plugins ("get_pending") and near
// misses in case, length and trailing space, so a match by prefix or without regard to case would
// fail here.
const std::vector<Case> kCommands = {
    {"plugin:notification|is_permission_granted", true},
    {"plugin:notification|notify", true},
    {"plugin:notification|request_permission", true},
    {"check_native_update", true},
    {"install_native_update", true},
    {"plugin:event|listen", true},
    {"plugin:event|unlisten", true},
    {"plugin:event|emit", false},
    {"plugin:event|emit_to", false},
    {"plugin:autostart|enable", false},
    {"plugin:autostart|disable", false},
    {"plugin:autostart|is_enabled", false},
    {"plugin:deep-link|get_current", false},
    {"plugin:updater|check", false},
    {"plugin:notification|get_pending", false},
    {"plugin:window|start_dragging", false},
    {"plugin:app|version", false},
    {"Check_native_update", false},
    {"check_native_update ", false},
    {"check_native_updat", false},
    {"plugin:notification|notify ", false},
    {"plugin:Notification|notify", false},
    {"", false},
};

// The pattern's host is compared after URL parsing: an upper-case host, a missing path and the
// explicit default port 443 still match. Another scheme, another port, a subdomain, a longer host
// that merely begins with the right one, or a dot after the host do not. Text that is no URL is
// refused as well.
const std::vector<Case> kAddresses = {
    {"https://chat.tamoapp.ru/", true},
    {"https://chat.tamoapp.ru", true},
    {"https://chat.tamoapp.ru:443/", true},
    {"https://CHAT.TamoApp.RU/", true},
    {"https://chat.tamoapp.ru/c/news/42", true},
    {"https://chat.tamoapp.ru/?chat=abc&x=1", true},
    {"https://chat.tamoapp.ru/#/im?p=1", true},
    {"https://chat.tamoapp.ru/a/b?c=d#e", true},
    {"https://chat.tamoapp.ru./", false},
    {"https://other.ru/", false},
    {"https://x.chat.tamoapp.ru/", false},
    {"https://chat.tamoapp.ru.evil.example/", false},
    {"https://tamoapp.ru/", false},
    {"https://chat.tamoapp.ru:8443/", false},
    {"https://chat.tamoapp.ru:80/", false},
    {"http://chat.tamoapp.ru/", false},
    {"wss://chat.tamoapp.ru/", false},
    {"tamoasset://localhost/index.html", false},
    {"http://tamoasset.localhost/index.html", false},
    {"about:blank", false},
    {"not an address", false},
    {"", false},
};

// The window's label and the label of the web view in it, judged as a pair because the grant looks
// at both.
struct Labels {
    std::string window;
    std::string webview;
    bool allowed;
};

// Labels are compared exactly: "Main", "main " and "main2" are all strangers to "main".
const std::vector<Labels> kLabels = {
    {"main", "main", true},
    // One of the two matching is enough.
    {"main", "other", true},
    {"other", "main", true},
    {"other", "other", false},
    {"Main", "MAIN", false},
    {"main ", "main2", false},
    {"", "", false},
};

// Runs the full product of the three lists. With 7 of 23 commands, 8 of 22 addresses and 3 of 7
// label pairs allowed, 168 of the 3542 combinations must be granted and the others refused. A new
// list entry is therefore tried against everything in the other two lists.
TEST(ShellAccessTable, OverCommandsAddressesAndLabels) {
    auto pattern = UrlPattern::parse("https://chat.tamoapp.ru/*");
    // Stops the test here on failure, because the next line dereferences the pattern.
    ASSERT_TRUE(pattern) << pattern.error().message;
    const AccessTable table = shell_access_table(*pattern);

    for (const auto& command : kCommands) {
        for (const auto& address : kAddresses) {
            for (const auto& labels : kLabels) {
                const bool expected = command.allowed && address.allowed && labels.allowed;
                // No event is named, and in that case listen and unlisten count as granted. The
                // limit to one event applies once a request names one, which the next test covers.
                const AccessRequest request{command.text, address.text, labels.window, labels.webview,
                                            std::nullopt};
                // Names the combination in a failure message, which would otherwise show just the
                // same line for each of them.
                SCOPED_TRACE("command '" + command.text + "' from '" + address.text + "' in " +
                             labels.window + "/" + labels.webview);
                EXPECT_EQ(fw::is_granted(table, request), expected);
                // The yes-or-no answer and the refusal text come from two functions, so both are
                // checked for each request and have to agree.
                const auto refusal = fw::access_refusal(table, request);
                if (expected) {
                    EXPECT_FALSE(refusal.has_value());
                } else {
                    // An assertion and not an expectation, since the next line reads the text; a
                    // missing refusal ends the whole test.
                    ASSERT_TRUE(refusal.has_value());
                    // The command goes into the text unaltered: the empty command gives two spaces
                    // after "Command", and a trailing space is kept.
                    EXPECT_EQ(*refusal, "Command " + command.text + " not allowed by ACL");
                }
            }
        }
    }
}

// Listening is granted for the update progress only: the page must not hear
// the shell's own events (the deep-link broadcast carries every address a
// later start was given).
TEST(ShellAccessTable, EventCommandsCoverOnlyTheProgressEvent) {
    auto pattern = UrlPattern::parse("https://chat.tamoapp.ru/*");
    ASSERT_TRUE(pattern) << pattern.error().message;
    const AccessTable table = shell_access_table(*pattern);
    // An empty refusal means the request must be granted; otherwise it holds the exact text
    // expected.
    struct Row {
        const char* command;
        const char* page;
        const char* event;
        std::optional<std::string> refusal;
    };
    // The event name has to match in full, so a capital letter, a trailing space or an empty name
    // is refused. The text is the same as for an ungranted command and does not reveal that
    // another event would have passed.
    const Row rows[] = {
        {"plugin:event|listen", "https://chat.tamoapp.ru/c/1", "tamo-update-progress", std::nullopt},
        {"plugin:event|unlisten", "https://chat.tamoapp.ru/", "tamo-update-progress", std::nullopt},
        // Another event: the same refusal as a command without any grant.
        {"plugin:event|listen", "https://chat.tamoapp.ru/", "deep-link://new-url",
         "Command plugin:event|listen not allowed by ACL"},
        {"plugin:event|unlisten", "https://chat.tamoapp.ru/", "deep-link://new-url",
         "Command plugin:event|unlisten not allowed by ACL"},
        {"plugin:event|listen", "https://chat.tamoapp.ru/", "window-focus",
         "Command plugin:event|listen not allowed by ACL"},
        {"plugin:event|listen", "https://chat.tamoapp.ru/", "Tamo-update-progress",
         "Command plugin:event|listen not allowed by ACL"},
        {"plugin:event|listen", "https://chat.tamoapp.ru/", "tamo-update-progress ",
         "Command plugin:event|listen not allowed by ACL"},
        {"plugin:event|listen", "https://chat.tamoapp.ru/", "",
         "Command plugin:event|listen not allowed by ACL"},
        // No grant at all.
        {"plugin:event|listen", "https://evil.example/", "tamo-update-progress",
         "Command plugin:event|listen not allowed by ACL"},
        {"plugin:event|emit", "https://chat.tamoapp.ru/", "tamo-update-progress",
         "Command plugin:event|emit not allowed by ACL"},
        // Other grants know no events: an "event" argument changes nothing.
        {"plugin:notification|notify", "https://chat.tamoapp.ru/", "deep-link://new-url", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.command) + " " + row.event + " from " + row.page);
        // Both labels are "main", so command, page and event alone decide. The event is present in
        // every row, even when empty: an empty name is refused, unlike the absent one in the test
        // above.
        const AccessRequest request{row.command, row.page, "main", "main", std::string_view(row.event)};
        // Compares the optionals whole: two empty ones are equal, and a refusal where none is
        // expected, or the reverse, fails without being dereferenced.
        EXPECT_EQ(fw::access_refusal(table, request), row.refusal);
        EXPECT_EQ(fw::is_granted(table, request), !row.refusal.has_value());
    }
}

}  // namespace
}  // namespace tamo::app
