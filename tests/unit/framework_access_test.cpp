// The access policy: the exemption of the channel-data command, the origin
// kind before any pattern, and label globs. The shell's own table over it is
// tested with the shell (app_access_table_test.cpp).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/access_policy.hpp"
#include "framework/glob.hpp"

namespace tamo::fw {
namespace {

TEST(AccessPolicy, ChannelDataCommandIsExemptFromAnyGrant) {
    const AccessTable none;
    const AccessRequest request{"plugin:__TAMO_CHANNEL__|fetch", "https://other.ru/", "x", "y"};
    EXPECT_FALSE(is_granted(none, request));
    EXPECT_FALSE(access_refusal(none, request).has_value());
    // Only the exact name.
    const AccessRequest near{"plugin:__TAMO_CHANNEL__|fetch2", "https://other.ru/", "x", "y"};
    EXPECT_EQ(access_refusal(none, near), "Command plugin:__TAMO_CHANNEL__|fetch2 not allowed by ACL");
}

TEST(AccessPolicy, OriginKindDecidesBeforeAnyPattern) {
    auto everything = UrlPattern::parse("*://*/*");
    ASSERT_TRUE(everything) << everything.error().message;
    const AccessTable table = {
        Grant{"local_only", OriginRule::local(), {"*"}, {}},
        Grant{"remote_any", OriginRule::remote(*everything), {"*"}, {}},
    };
    struct Row {
        const char* url;
        bool local;
    };
    for (const Row& row :
         {Row{"tamoasset://localhost/index.html", true}, Row{"http://tamoasset.localhost/", true},
          Row{"https://tamoasset.localhost/a", true}, Row{"https://chat.tamoapp.ru/", false},
          Row{"http://localhost/", false}, Row{"tamoipc://localhost/x", false}}) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(decide_origin(row.url).kind, row.local ? OriginKind::Local : OriginKind::Remote);
        EXPECT_EQ(is_granted(table, {"local_only", row.url, "w", "v"}), row.local);
        EXPECT_EQ(is_granted(table, {"remote_any", row.url, "w", "v"}), !row.local);
    }
}

TEST(AccessPolicy, LabelGlobs) {
    struct Row {
        const char* pattern;
        const char* label;
        bool match;
    };
    const Row rows[] = {
        {"main", "main", true},
        {"main", "mai", false},
        {"main", "main2", false},
        {"*", "", true},
        {"*", "anything", true},
        {"main*", "main", true},
        {"main*", "main-2", true},
        {"*-view", "a-view", true},
        {"*-view", "a-viewx", false},
        {"m?in", "main", true},
        {"m?in", "min", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYc-", false},
        {"**", "x", true},
        {"", "", true},
        {"", "x", false},
        {"M*", "main", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(glob_match(row.pattern, row.label), row.match) << row.pattern << " vs " << row.label;
    }
}

}  // namespace
}  // namespace tamo::fw
