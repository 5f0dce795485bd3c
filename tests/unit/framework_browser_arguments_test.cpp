// The browser's command line from a window's definition, to the character:
// the runtime takes it as one string, so a missing space or a doubled one
// changes what it parses.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "framework/browser_arguments.hpp"
#include "framework/window_config.hpp"

namespace tamo::fw {
namespace {

// The parts are joined in a fixed order by single spaces: own arguments or the default, then
// autoplay, then the proxy if there is one.
TEST(BrowserArguments, DefaultOrOwnArgumentsThenAutoplayThenProxy) {
    using Scheme = ProxyConfig::Scheme;
    struct Case {
        const char* name;
        // Unset and empty differ: nullopt takes the default arguments, while an empty string
        // replaces them with nothing.
        std::optional<std::string> own;
        std::optional<ProxyConfig> proxy;
        std::string expected;
    };
    const Case cases[] = {
        {"nothing configured", std::nullopt, std::nullopt,
         "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
         "--autoplay-policy=no-user-gesture-required"},
        {"an http proxy", std::nullopt, ProxyConfig{Scheme::Http, "proxy.corp", 3128},
         "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
         "--autoplay-policy=no-user-gesture-required --proxy-server=http://proxy.corp:3128"},
        {"a socks5 proxy", std::nullopt, ProxyConfig{Scheme::Socks5, "127.0.0.1", 1080},
         "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
         "--autoplay-policy=no-user-gesture-required --proxy-server=socks5://127.0.0.1:1080"},
        {"own arguments replace the default", std::string("--lang=ru --disable-gpu"), std::nullopt,
         "--lang=ru --disable-gpu --autoplay-policy=no-user-gesture-required"},
        {"own arguments and a proxy", std::string("--x"), ProxyConfig{Scheme::Http, "p", 8080},
         "--x --autoplay-policy=no-user-gesture-required --proxy-server=http://p:8080"},
        {"own arguments that are empty", std::string(), std::nullopt,
         "--autoplay-policy=no-user-gesture-required"},
    };
    for (const auto& c : cases) {
        // A fresh config for each row, so that no proxy or arguments carry over from the row
        // before.
        WindowConfig config;
        config.browser_arguments = c.own;
        config.proxy = c.proxy;
        EXPECT_EQ(browser_arguments(config), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace tamo::fw
