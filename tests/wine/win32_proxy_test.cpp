// Which proxy a request takes: the decision table, and the settings as read
// from the environment and the user's Internet Settings.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/win32/win32_proxy.hpp"
#include "platform/win32/win32_registry.hpp"

namespace tamo::platform::win32 {
namespace {

// One row of the decision table. The name becomes part of the test's name, so it must be unique
// and hold only letters, digits and underscores.
struct ProxyCase {
    std::string name;
    ProxySettings settings;
    std::string url;
    std::optional<std::string> expected;  // nullopt: direct
};

// An empty string stands for a variable that is not set, the same form read_proxy_settings
// returns.
ProxySettings env(std::string http, std::string https, std::string all, std::string no = {}) {
    ProxySettings s;
    s.http_proxy = std::move(http);
    s.https_proxy = std::move(https);
    s.all_proxy = std::move(all);
    s.no_proxy = std::move(no);
    return s;
}

ProxySettings ie(bool enabled, std::string server, std::string overrides = {}) {
    ProxySettings s;
    s.enabled = enabled;
    s.server = std::move(server);
    s.overrides = std::move(overrides);
    return s;
}

// Both sources name a proxy for https, so the result shows which one is asked first.
ProxySettings both() {
    ProxySettings s = ie(true, "ie:3128");
    s.https_proxy = "env:8080";
    return s;
}

class ProxyTable : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(ProxyTable, Chooses) {
    const auto& c = GetParam();
    const auto url = Url::parse(c.url);
    ASSERT_TRUE(url);
    const auto chosen = choose_proxy(c.settings, *url);
    // Two levels: the outer result tells a refused proxy from a decision, and the optional inside
    // it tells a proxy from a direct connection.
    ASSERT_TRUE(chosen) << chosen.error().message;
    EXPECT_EQ(*chosen, c.expected);
}

// The host has a label in front of example.com, so domain suffixes and wildcards have something to
// match. "ple.com" also ends this host as text, but not at a dot, so it does not exempt it and
// "p:1" is used.
const std::string kHttps = "https://updates.example.com/api";

INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyTable,
    ::testing::Values(
        ProxyCase{"nothing_set", {}, kHttps, std::nullopt},
        ProxyCase{"https_variable", env("", "http://p:8080", ""), kHttps, "p:8080"},
        ProxyCase{"http_variable_not_for_https", env("http://p:8080", "", ""), kHttps, std::nullopt},
        ProxyCase{"http_variable_for_http", env("http://p:8080", "", ""), "http://a.example/", "p:8080"},
        ProxyCase{"all_proxy_fallback", env("", "", "p:3128"), kHttps, "p:3128"},
        ProxyCase{"own_scheme_before_all", env("", "http://own:1", "http://all:2"), kHttps, "own:1"},
        ProxyCase{"credentials_and_path_dropped", env("", "http://u:pw@p:8080/x", ""), kHttps, "p:8080"},
        ProxyCase{"default_port", env("", "http://p", ""), kHttps, "p:80"},
        ProxyCase{"no_proxy_domain", env("", "p:1", "", "example.com"), kHttps, std::nullopt},
        ProxyCase{"no_proxy_leading_dot", env("", "p:1", "", " other.org, .example.com"), kHttps,
                  std::nullopt},
        ProxyCase{"no_proxy_not_a_suffix_of_a_label", env("", "p:1", "", "ple.com"), kHttps, "p:1"},
        ProxyCase{"no_proxy_star", env("", "p:1", "", "*"), kHttps, std::nullopt},
        ProxyCase{"no_proxy_ip", env("", "p:1", "", "127.0.0.1"), "https://127.0.0.1:8443/", std::nullopt},
        ProxyCase{"variables_win_over_settings", both(), kHttps, "env:8080"},
        ProxyCase{"settings_disabled", ie(false, "ie:3128"), kHttps, std::nullopt},
        ProxyCase{"settings_one_for_all", ie(true, "ie:3128"), kHttps, "ie:3128"},
        ProxyCase{"settings_per_scheme", ie(true, "http=h:1;https=s:2"), kHttps, "s:2"},
        ProxyCase{"settings_per_scheme_missing", ie(true, "http=h:1"), kHttps, std::nullopt},
        ProxyCase{"override_wildcard", ie(true, "ie:3128", "*.example.com;10.*"), kHttps, std::nullopt},
        ProxyCase{"override_local_plain_name", ie(true, "ie:3128", "<local>"), "https://intranet/",
                  std::nullopt},
        ProxyCase{"override_local_not_dotted", ie(true, "ie:3128", "<local>"), kHttps, "ie:3128"},
        ProxyCase{"override_case", ie(true, "ie:3128", "UPDATES.Example.COM"), kHttps, std::nullopt}),
    [](const auto& tp) { return tp.param.name; });

// The refusal is an error and not nullopt, so a request whose proxy cannot be used does not
// quietly go direct. The scheme that matters is the one in front of the proxy, not the one of the
// requested address.
TEST(Proxy, ASchemeWinHttpCannotUseIsRefused) {
    const auto url = Url::parse("https://a.example/");
    EXPECT_FALSE(choose_proxy(env("", "socks5://p:1080", ""), *url));
    EXPECT_FALSE(choose_proxy(env("", "https://p:443", ""), *url));
}

// Sets the proxy variables and Internet Settings for one test, and removes
// them afterwards.
class ProxySettingsFromTheSystem : public ::testing::Test {
protected:
    // Windows compares variable names without regard to case, so clearing these also clears
    // "https_proxy" or "No_Proxy".
    static constexpr const wchar_t* kVariables[] = {L"HTTP_PROXY", L"HTTPS_PROXY", L"ALL_PROXY", L"NO_PROXY"};
    static constexpr const wchar_t* kSettings =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

    // Cleared before each test as well as after, so values already set for the user or the process
    // do not reach the checks.
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    void clear() {
        // A null value deletes the variable.
        for (auto name : kVariables) SetEnvironmentVariableW(name, nullptr);
        HKEY key = nullptr;
        // If the key cannot be opened there is nothing to delete here. A value that is absent
        // makes RegDeleteValueW return an error, which is ignored.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettings, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            for (auto name : {L"ProxyEnable", L"ProxyServer", L"ProxyOverride"}) RegDeleteValueW(key, name);
            RegCloseKey(key);
        }
    }
    void set_settings(DWORD enable, const wchar_t* server, const wchar_t* overrides) {
        HKEY key = nullptr;
        // Opens the key if it exists and creates it otherwise. ASSERT_EQ returns from this helper
        // only, which is why the helper returns void.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kSettings, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable),
                       sizeof(enable));
        // The size is in bytes and counts the terminator: "ie:3128" is (7 + 1) * 2 = 16 bytes.
        RegSetValueExW(key, L"ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(server),
                       static_cast<DWORD>((wcslen(server) + 1) * sizeof(wchar_t)));
        // Empty overrides are still written, as a lone terminator of 2 bytes.
        RegSetValueExW(key, L"ProxyOverride", 0, REG_SZ, reinterpret_cast<const BYTE*>(overrides),
                       static_cast<DWORD>((wcslen(overrides) + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    Win32Registry reg;
};

TEST_F(ProxySettingsFromTheSystem, VariablesInAnyCase) {
    SetEnvironmentVariableW(L"https_proxy", L"http://lower:1");
    SetEnvironmentVariableW(L"No_Proxy", L"example.org");
    const auto s = read_proxy_settings(reg);
    // The value comes back as it was set, scheme included; cutting it down to host and port is
    // left to choose_proxy.
    EXPECT_EQ(s.https_proxy, "http://lower:1");
    EXPECT_EQ(s.no_proxy, "example.org");
    EXPECT_EQ(s.http_proxy, "");
    EXPECT_FALSE(s.enabled);
}

TEST_F(ProxySettingsFromTheSystem, TheUsersInternetSettings) {
    set_settings(1, L"http=h:1;https=s:2", L"*.corp;<local>");
    const auto s = read_proxy_settings(reg);
    EXPECT_TRUE(s.enabled);
    // Server and overrides also come back unsplit, the per-scheme list and "<local>" among them.
    EXPECT_EQ(s.server, "http=h:1;https=s:2");
    EXPECT_EQ(s.overrides, "*.corp;<local>");

    // A server stays stored while the switch is off, so enabled must follow ProxyEnable and not
    // the presence of a server. The same reg object has to see the new value on the second read.
    set_settings(0, L"ie:3128", L"");
    EXPECT_FALSE(read_proxy_settings(reg).enabled);
}

}  // namespace
}  // namespace tamo::platform::win32
