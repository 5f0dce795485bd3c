// The command bridge: the order of its decisions, its three refusal texts and
// the invocation key.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/access_table.hpp"
#include "framework/bridge.hpp"

namespace tamo::fw {
namespace {

constexpr const char* kKey = "rB2=Hk.8vN!qP0wZ&x4T";  // 20 characters, like a real key
constexpr const char* kPage = "https://chat.tamoapp.ru/im";

// Records what reached it and answers with its name and the command.
class RecordingService : public Service {
public:
    explicit RecordingService(std::string name) : name_(std::move(name)) {}
    // The command is recorded before the throw, so a call that fails still shows that it got past
    // the grant check and the lookup.
    void handle(std::string_view command, const Invocation& inv, Reply reply) override {
        calls.push_back(std::string(command));
        if (command == "throws") throw std::runtime_error("service failed");
        reply.resolve(nlohmann::json{{"service", name_}, {"command", command}, {"args", inv.body.json}});
    }
    std::vector<std::string> calls;

private:
    std::string name_;
};

// What a single invoke() led to. An empty answer means that the reply was never used, which
// differs from an answer carrying an error; dispatched and warnings stay empty if those callbacks
// were not called.
struct Outcome {
    bool dropped = false;
    std::optional<Answer> answer;
    std::vector<std::string> dispatched;
    std::vector<std::string> warnings;
};

class BridgeTest : public ::testing::Test {
protected:
    // The table is built here rather than in a constructor, because ASSERT_TRUE returns from the
    // function and a constructor does not allow that.
    void SetUp() override {
        auto pattern = UrlPattern::parse("https://chat.tamoapp.ru/*");
        ASSERT_TRUE(pattern) << pattern.error().message;
        table = app::shell_access_table(*pattern);
        // The test's own grants: a registered service that the shell's table
        // does not name, to reach the later steps with it.
        table.push_back(
            Grant{"plugin:notification|throws", OriginRule::remote(*pattern), {"main"}, {"main"}});
        // Grants one command of this service, which leaves plugin:autostart|is_enabled as the case
        // of a registered service without a grant.
        table.push_back(Grant{"plugin:autostart|enable", OriginRule::remote(*pattern), {"main"}, {"main"}});
        // Has no bar and so no command part. With the grant it gets as far as the lookup, which
        // reports "plugin nameless not found".
        table.push_back(Grant{"plugin:nameless", OriginRule::remote(*pattern), {"main"}, {"main"}});
    }

    // Runs one command through a bridge made for this call, so changes to table, services and
    // handled_by_dispatcher count from the next call on. The defaults describe a call that passes
    // the key check and comes from the granted page and window.
    Outcome invoke(const std::string& command, const std::string& key = kKey, const std::string& page = kPage,
                   const std::string& window = "main", const std::string& webview = "main") {
        Outcome out;
        const Bridge bridge(
            kKey, table,
            [this](std::string_view name) -> Service* {
                auto it = services.find(std::string(name));
                return it == services.end() ? nullptr : it->second.get();
            },
            [&out, this](const Invocation& inv, const Reply& reply) {
                // Recorded before the decision, so a command that the dispatcher turns down is
                // seen as well.
                out.dispatched.push_back(inv.command);
                if (!handled_by_dispatcher.contains(inv.command)) return false;
                reply.resolve("dispatched " + inv.command);
                return true;
            },
            [&out](std::string_view line) { out.warnings.emplace_back(line); });
        Invocation inv;
        inv.command = command;
        inv.body = InvokeBody::from_json({{"a", 1}});
        inv.key = key;
        inv.page_url = page;
        inv.window_label = window;
        inv.webview_label = webview;
        // No dispatch function is given, so the answer goes straight into out. The callbacks refer
        // to this local, which works because the services and the dispatcher used here answer
        // before handle() returns.
        const Reply reply([&out](const Answer& a) {
            EXPECT_FALSE(out.answer.has_value()) << "answered twice";
            out.answer = a;
        });
        out.dropped = bridge.handle(inv, reply) == Bridge::Outcome::Dropped;
        return out;
    }

    void add_service(const std::string& name) { services[name] = std::make_unique<RecordingService>(name); }
    // The cast holds because add_service() is what fills the map, and it stores nothing but
    // RecordingService. An unknown name throws from at().
    RecordingService& service(const std::string& name) {
        return static_cast<RecordingService&>(*services.at(name));
    }

    AccessTable table;
    std::map<std::string, std::unique_ptr<Service>> services;
    std::set<std::string> handled_by_dispatcher = {"check_native_update", "install_native_update"};
};

// Error bodies are JSON strings; parsing takes off the quotes and escapes, so that tests can
// compare plain text.
std::string error_text(const Answer& a) {
    return nlohmann::json::parse(a.body).get<std::string>();
}

TEST_F(BridgeTest, RefusalTextsAndRouting) {
    add_service("notification");
    add_service("autostart");
    // The command keeps its grant but the dispatcher now answers false for it, which gives the
    // "not found" text rather than the ACL one.
    handled_by_dispatcher.erase("install_native_update");

    struct Row {
        const char* command;
        const char* page;
        const char* window;
        const char* error;       // expected error text, or null for success
        const char* dispatched;  // what the dispatcher saw, or null
    };
    const Row rows[] = {
        // Granted own command, handled.
        {"check_native_update", kPage, "main", nullptr, "check_native_update"},
        // Granted own command the dispatcher does not know.
        {"install_native_update", kPage, "main", "Command install_native_update not found",
         "install_native_update"},
        // No grant: refused before the dispatcher, whatever it would say.
        {"check_native_update", "https://other.ru/", "main", "Command check_native_update not allowed by ACL",
         nullptr},
        {"check_native_update", kPage, "settings", "Command check_native_update not allowed by ACL", nullptr},
        {"CHECK_native_update", kPage, "main", "Command CHECK_native_update not allowed by ACL", nullptr},
        // No grant for a registered service's command: refused before the service.
        {"plugin:autostart|is_enabled", kPage, "main",
         "Command plugin:autostart|is_enabled not allowed by ACL", nullptr},
        // Granted and registered.
        {"plugin:notification|notify", kPage, "main", nullptr, nullptr},
        {"plugin:autostart|enable", kPage, "main", nullptr, nullptr},
        // A throwing service answers with its error.
        {"plugin:notification|throws", kPage, "main", "service failed", nullptr},
        // Granted, but no service of that name.
        {"plugin:event|listen", kPage, "main", "plugin event not found", nullptr},
        {"plugin:nameless", kPage, "main", "plugin nameless not found", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.command) + " from " + row.page + " in " + row.window);
        // The row's window serves as the label of both the window and the web view, so the
        // "settings" row matches neither list in the grant.
        const Outcome out = invoke(row.command, kKey, row.page, row.window, row.window);
        EXPECT_FALSE(out.dropped);
        ASSERT_TRUE(out.answer.has_value());
        if (row.error) {
            EXPECT_FALSE(out.answer->ok);
            EXPECT_EQ(error_text(*out.answer), row.error);
        } else {
            EXPECT_TRUE(out.answer->ok) << out.answer->body;
        }
        if (row.dispatched) {
            EXPECT_EQ(out.dispatched, std::vector<std::string>{row.dispatched});
        } else {
            EXPECT_TRUE(out.dispatched.empty());
        }
        EXPECT_TRUE(out.warnings.empty());
    }
    // Refused commands must not show up here: "autostart" saw "enable" but not "is_enabled". The
    // throwing call is listed because it did reach its service.
    EXPECT_EQ(service("notification").calls, (std::vector<std::string>{"notify", "throws"}));
    EXPECT_EQ(service("autostart").calls, std::vector<std::string>{"enable"});
}

TEST_F(BridgeTest, ServiceGetsItsCommandAndArguments) {
    add_service("notification");
    const Outcome out = invoke("plugin:notification|notify");
    ASSERT_TRUE(out.answer.has_value());
    // The members come out sorted by name, as nlohmann::json keeps its objects, and not in the
    // order in which the service wrote them.
    EXPECT_EQ(out.answer->body, R"({"args":{"a":1},"command":"notify","service":"notification"})");
}

TEST_F(BridgeTest, WrongKeyIsDroppedFirstWithoutAnswerAndWithoutTheKeyInTheLog) {
    add_service("notification");
    const std::string key = kKey;
    // Wrong keys for commands that would otherwise pass, be refused, or be
    // unknown: the key decides first.
    for (const std::string& wrong : {std::string(), key + "x", key.substr(1), std::string(20, 'A'),
                                     "prefix " + key, key.substr(0, 19) + "?"}) {
        // A granted own command, a granted service command, one that has no grant, and the channel
        // command that skips the grant check. The outcome must be the same for all four.
        for (const char* command : {"check_native_update", "plugin:notification|notify",
                                    "plugin:autostart|is_enabled", "plugin:__TAMO_CHANNEL__|fetch"}) {
            SCOPED_TRACE("key '" + wrong + "', " + command);
            const Outcome out = invoke(command, wrong);
            EXPECT_TRUE(out.dropped);
            EXPECT_FALSE(out.answer.has_value());
            EXPECT_TRUE(out.dispatched.empty());
            ASSERT_EQ(out.warnings.size(), 1u);
            EXPECT_EQ(out.warnings[0].find(key), std::string::npos) << out.warnings[0];
            // The empty key is left out because searching for an empty string succeeds at position
            // 0, so the check would fail whatever the warning says.
            if (!wrong.empty()) {
                EXPECT_EQ(out.warnings[0].find(wrong), std::string::npos) << out.warnings[0];
            }
        }
    }
    EXPECT_TRUE(service("notification").calls.empty());
}

TEST_F(BridgeTest, ChannelDataCommandSkipsOnlyTheGrantStep) {
    // From a page that may call nothing else, it still reaches the lookup.
    const Outcome out = invoke("plugin:__TAMO_CHANNEL__|fetch", kKey, "https://other.ru/", "x", "y");
    ASSERT_TRUE(out.answer.has_value());
    // The page and both labels are foreign, yet the text comes from the lookup and not from the
    // ACL, which shows that the grant step was passed over.
    EXPECT_EQ(error_text(*out.answer), "plugin __TAMO_CHANNEL__ not found");
    add_service("__TAMO_CHANNEL__");
    const Outcome served = invoke("plugin:__TAMO_CHANNEL__|fetch", kKey, "https://other.ru/", "x", "y");
    ASSERT_TRUE(served.answer.has_value());
    EXPECT_TRUE(served.answer->ok);
}

TEST(Reply, FirstAnswerWinsFromAnyThread) {
    std::vector<Answer> got;
    std::vector<std::function<void()>> deferred;
    // The second function receives the delivery as a closure. Keeping it in a list instead of
    // running it lets the test look at the state between answering and delivering.
    const Reply reply([&](const Answer& a) { got.push_back(a); },
                      [&](std::function<void()> f) { deferred.push_back(std::move(f)); });
    // Copies share a single answer, so once one has been answered the others are spent.
    const Reply copy = reply;
    // Joined before the next call, so 1 is certain to be the first answer.
    std::thread([copy] { copy.resolve(1); }).join();
    reply.reject("late");
    copy.resolve(2);
    // Already true although the sink has seen nothing: a reply counts as answered when it is
    // resolved, not when it is delivered.
    EXPECT_TRUE(reply.answered());
    // Nothing reaches the sink until the dispatch runs it.
    EXPECT_TRUE(got.empty());
    // The two late answers are discarded before the dispatch, so just one delivery waits.
    ASSERT_EQ(deferred.size(), 1u);
    deferred[0]();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], Answer::value(1));
}

}  // namespace
}  // namespace tamo::fw
