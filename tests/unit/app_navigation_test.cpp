// The main window stays on the service: where its page may go, and what the
// shell does with an address that is not the service's own.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/navigation.hpp"
#include "app_fixture.hpp"

namespace tamo::testing {
namespace {

using Strings = std::vector<std::string>;

TEST(NavigationVerdicts, OnlyTheServiceOriginLoadsInTheWindow) {
    const ServiceOrigin service{"chat.tamoapp.ru", 443};
    const struct {
        const char* address;
        app::NavigationVerdict verdict;
    } cases[] = {
        {"https://chat.tamoapp.ru/", app::NavigationVerdict::Load},
        {"https://CHAT.tamoapp.ru:443/c/news?x=1#m", app::NavigationVerdict::Load},
        {"http://chat.tamoapp.ru/", app::NavigationVerdict::OpenInBrowser},
        {"https://chat.tamoapp.ru:8443/", app::NavigationVerdict::OpenInBrowser},
        {"https://tamoapp.ru/", app::NavigationVerdict::OpenInBrowser},
        {"https://chat.tamoapp.ru.evil.test/", app::NavigationVerdict::OpenInBrowser},
        {"https://user@chat.tamoapp.ru/", app::NavigationVerdict::Load},
        {"tamo://chat/abc", app::NavigationVerdict::DeepLink},
        {"tamo://nothing-we-know", app::NavigationVerdict::DeepLink},  // the mapping refuses it later
        {"mailto:someone@tamoapp.ru", app::NavigationVerdict::Refuse},
        {"file:///etc/passwd", app::NavigationVerdict::Refuse},
        {"javascript:alert(1)", app::NavigationVerdict::Refuse},
        {"about:blank", app::NavigationVerdict::Refuse},
        {"data:text/html,<p>hi</p>", app::NavigationVerdict::Refuse},
        {"ftp://chat.tamoapp.ru/", app::NavigationVerdict::Refuse},
    };
    for (const auto& c : cases) {
        auto url = Url::parse(c.address);
        ASSERT_TRUE(url) << c.address;
        EXPECT_EQ(app::judge_navigation(*url, service), c.verdict) << c.address;
    }
}

class Navigation : public ShellFixture {
protected:
    void before_build() override {
        shell.os.open_in_browser = [this](const std::string& url) -> Status {
            std::lock_guard lock(mutex_);
            opened_.push_back(url);
            changed_.notify_all();
            return {};
        };
    }

    // What was opened in the browser, once `count` addresses have been, in
    // sorted order: each opens on a task thread of its own, so they may come
    // in either order.
    Strings opened(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return opened_.size() >= count; });
        Strings sorted = opened_;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }

    bool navigate(const std::string& url, std::optional<bool> main_frame = true, bool user_gesture = false) {
        return platform->navigation_request("main", fw::NavigationRequest{url, main_frame, user_gesture});
    }
    bool click(const std::string& url, std::optional<bool> main_frame = true) {
        return navigate(url, main_frame, true);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    Strings opened_;
};

TEST_F(Navigation, TheMainFrameStaysOnTheServiceAndOtherOriginsOpenInTheBrowser) {
    start();
    platform->clear_requests();
    EXPECT_TRUE(navigate(root() + "c/news"));
    EXPECT_FALSE(click("https://example.org/article?id=1"));
    EXPECT_FALSE(click("http://chat.tamoapp.ru/"));
    EXPECT_FALSE(click("file:///etc/passwd"));
    EXPECT_FALSE(navigate("not an address"));
    // Without the user's gesture (a script of the page or of a frame that
    // may move the top document): refused, and the browser stays closed.
    EXPECT_FALSE(navigate("https://example.org/scripted"));
    EXPECT_FALSE(navigate("about:blank"));
    EXPECT_EQ(opened(2), (Strings{"http://chat.tamoapp.ru/", "https://example.org/article?id=1"}));

    // A frame inside the page is the page's own business; one the web view
    // cannot place yet goes on with a web address (the web view asks again
    // once it knows the frame) or a document of its own, and goes nowhere
    // with any other scheme.
    const struct {
        const char* address;
        std::optional<bool> main_frame;
        bool goes_on;
    } frames[] = {
        {"https://player.example.org/embed", false, true},
        {"file:///etc/passwd", false, true},
        {"https://player.example.org/embed", std::nullopt, true},
        {"http://chat.tamoapp.ru/", std::nullopt, true},
        {"about:blank", std::nullopt, true},
        {"data:text/html,<p>hi</p>", std::nullopt, true},
        {"file:///etc/passwd", std::nullopt, false},
        {"mailto:someone@tamoapp.ru", std::nullopt, false},
        {"not an address", std::nullopt, true},
    };
    for (const auto& f : frames) EXPECT_EQ(navigate(f.address, f.main_frame), f.goes_on) << f.address;
    platform->run_pending();
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(opened(2).size(), 2u) << "nothing more opened in the browser";

    // The user follows a link to another origin before the frame is known:
    // the browser, at once; the same address reached by a redirect waits.
    EXPECT_FALSE(platform->navigation_request(
        "main", fw::NavigationRequest{"https://example.net/clicked", std::nullopt, true, false}));
    EXPECT_TRUE(platform->navigation_request(
        "main", fw::NavigationRequest{"https://example.net/redirected", std::nullopt, true, true}));
    EXPECT_EQ(opened(3), (Strings{"http://chat.tamoapp.ru/", "https://example.net/clicked",
                                  "https://example.org/article?id=1"}));
}

TEST_F(Navigation, ADeepLinkInThePageGoesTheDeepLinkWay) {
    start();
    platform->clear_requests();
    EXPECT_FALSE(click("tamo://chat/abc"));
    platform->run_pending();
    EXPECT_EQ(requests(), (Strings{"show main", "unminimize main", "focus main",
                                   "navigate main " + root() + "?chat=abc"}));
    platform->clear_requests();
    EXPECT_FALSE(click("tamo://unknown/abc"));
    platform->run_pending();
    EXPECT_TRUE(requests().empty()) << "a refused deep link leaves the window alone";
    // Without a click (a frame's script sending itself or the page there):
    // the hidden window stays hidden.
    EXPECT_FALSE(navigate("tamo://chat/xyz"));
    EXPECT_FALSE(navigate("tamo://chat/xyz", std::nullopt));
    platform->run_pending();
    EXPECT_TRUE(requests().empty()) << "a deep link without the user's gesture moved the window";
    // Before the web view can place the frame, as from a link in the page.
    EXPECT_FALSE(click("tamo://chat/def", std::nullopt));
    platform->run_pending();
    EXPECT_EQ(requests(), (Strings{"show main", "unminimize main", "focus main",
                                   "navigate main " + root() + "?chat=def"}));
}

TEST_F(Navigation, NewWindowsAreNeverMade) {
    start();
    platform->clear_requests();
    platform->new_window_request("main", "https://example.org/shared-link");
    platform->new_window_request("main", root() + "c/other");
    platform->new_window_request("main", "tamo://channel/news");
    platform->new_window_request("main", "javascript:void(0)");
    platform->run_pending();
    EXPECT_EQ(opened(1), (Strings{"https://example.org/shared-link"}));
    EXPECT_EQ(requests(), (Strings{"navigate main " + root() + "c/other", "show main", "unminimize main",
                                   "focus main", "navigate main " + root() + "c/news"}));

    // Where the web view tells there was no click: only the service's own
    // page, in the window.
    platform->clear_requests();
    platform->new_window_request("main", "https://example.org/popup", false);
    platform->new_window_request("main", "tamo://channel/popup", false);
    platform->new_window_request("main", root() + "c/popup", false);
    platform->run_pending();
    EXPECT_EQ(requests(), (Strings{"navigate main " + root() + "c/popup"}));
    EXPECT_EQ(opened(1), (Strings{"https://example.org/shared-link"}));
}

TEST_F(Navigation, TheBrowserOpensAFewAddressesASecondAtMost) {
    start();
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(click("https://example.org/" + std::to_string(i)));
    platform->run_pending();
    EXPECT_EQ(opened(20).size(), 3u);
}

// Camera and microphone: the decision is made on the page's address, so the
// cases that matter are the near misses of the service origin.
TEST_F(Navigation, OnlyTheServicePageGetsTheCameraAndMicrophone) {
    start();
    const struct {
        std::string page;
        bool granted;
    } cases[] = {
        {root(), true},
        {root() + "call/42?video=1#x", true},
        {"http://chat.tamoapp.ru/", false},
        {"https://chat.tamoapp.ru:8443/", false},
        {"https://chat.tamoapp.ru.evil.test/", false},
        {"https://evil.test/", false},
        {"about:blank", false},
    };
    for (const auto& c : cases) {
        if (!c.page.empty()) platform->load_page("main", c.page);
        EXPECT_EQ(platform->media_request("main"), c.granted) << c.page;
    }
    EXPECT_FALSE(platform->media_request("nowhere")) << "a web view without a host";
}

}  // namespace
}  // namespace tamo::testing
