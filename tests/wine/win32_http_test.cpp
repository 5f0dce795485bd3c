// The WinHTTP client against the local HTTPS test service (started around
// this program by with_test_service.sh): bodies piece by piece, headers as
// written, redirects, certificate and host checks, and the error texts.
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <stdexcept>

#include <gtest/gtest.h>

#include <windows.h>

#include "base/semver.hpp"
#include "platform/win32/win32_http.hpp"
#include "platform/win32/win32_text.hpp"
#include "test_service_env.hpp"
#include "update/check.hpp"
#include "update/download.hpp"

namespace tamo::platform::win32 {
namespace {

using update::HttpClientConfig;

using testing::required_env;

struct Service {
    std::string port = required_env("TAMO_TEST_SERVICE_PORT");
    std::string ca = required_env("TAMO_TEST_CA_CERT");
    std::string stranger = required_env("TAMO_TEST_OTHER_CERT");
    std::string data = required_env("TAMO_TEST_SERVICE_DATA");

    std::string origin(const std::string& host = "localhost") const { return "https://" + host + ":" + port; }
};

const Service& service() {
    static const Service s;
    return s;
}

Bytes package_bytes() {
    Bytes bytes(300 * 1024);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((i * 7919u) >> 5);
    return bytes;
}

// What one GET delivered.
struct Fetched {
    Status status;
    update::HttpResponseHead head;
    int heads = 0;
    std::vector<std::size_t> pieces;
    Bytes body;
};

HttpClientConfig trusting_the_service() {
    HttpClientConfig config;
    config.extra_ca_file = service().ca;
    return config;
}

Fetched fetch(const std::string& url, const HttpClientConfig& config = trusting_the_service(),
              bool read_body = true, std::size_t stop_after_pieces = 0) {
    Fetched f;
    auto client = make_winhttp_client(config);
    if (!client) {
        f.status = std::unexpected(client.error());
        return f;
    }
    f.status = (*client)->get(
        update::HttpRequest{url, {{"Accept", "application/octet-stream"}, {"User-Agent", "tamo-tests/1"}}},
        [&](const update::HttpResponseHead& head) {
            ++f.heads;
            f.head = head;
            return read_body;
        },
        [&](std::span<const std::uint8_t> piece) {
            f.pieces.push_back(piece.size());
            f.body.insert(f.body.end(), piece.begin(), piece.end());
            return stop_after_pieces == 0 || f.pieces.size() < stop_after_pieces;
        });
    return f;
}

class WinHttpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::ofstream out(std::filesystem::path(widen(service().data + "\\package.bin")), std::ios::binary);
        const Bytes bytes = package_bytes();
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::string origin() const { return service().origin(); }
};

TEST_F(WinHttpTest, ABodyArrivesPieceByPieceWithTheHeadersAsWritten) {
    const auto f = fetch(origin() + "/pkg/package.bin");
    ASSERT_TRUE(f.status) << f.status.error().message;
    EXPECT_EQ(f.heads, 1);
    EXPECT_EQ(f.head.status, 200);
    EXPECT_EQ(f.head.url, origin() + "/pkg/package.bin");
    EXPECT_EQ(f.head.header("content-length"), std::to_string(package_bytes().size()));
    EXPECT_EQ(f.head.header("Content-Type"), "application/octet-stream");
    ASSERT_FALSE(f.head.headers.empty());
    EXPECT_EQ(f.head.headers.front().first, "Server") << "names keep the server's spelling and order";
    EXPECT_EQ(f.body, package_bytes());
    EXPECT_EQ(std::accumulate(f.pieces.begin(), f.pieces.end(), std::size_t{0}), f.body.size());
    EXPECT_EQ(std::count(f.pieces.begin(), f.pieces.end(), 0u), 0) << "no empty pieces";
}

TEST_F(WinHttpTest, AChunkedBodyHasNoLengthAndArrivesWhole) {
    const auto f = fetch(origin() + "/chunked/package.bin");
    ASSERT_TRUE(f.status) << f.status.error().message;
    EXPECT_FALSE(f.head.header("Content-Length"));
    EXPECT_EQ(f.body, package_bytes());
}

// The download decides about the announced length itself, so the header
// reaches it as the server wrote it. (What WinHTTP makes of a body whose
// length is not a number differs: Wine reads it as empty.)
TEST_F(WinHttpTest, ContentLengthReachesTheCallerAsWritten) {
    const std::string plus = "+" + std::to_string(package_bytes().size());
    const auto f = fetch(origin() + "/length/" + plus + "/package.bin");
    ASSERT_TRUE(f.status) << f.status.error().message;
    EXPECT_EQ(f.head.header("Content-Length"), plus);
    EXPECT_EQ(f.body, package_bytes());
    for (const std::string& written : {std::string("abc"), std::string("-")}) {
        const auto odd = fetch(origin() + "/length/" + written + "/package.bin");
        ASSERT_TRUE(odd.status) << written << ": " << odd.status.error().message;
        EXPECT_EQ(odd.head.header("Content-Length"), written == "-" ? "" : written);
    }
}

TEST_F(WinHttpTest, ABodyCutShortIsABodyError) {
    const auto f = fetch(origin() + "/cut/package.bin");
    ASSERT_FALSE(f.status);
    EXPECT_EQ(f.status.error().message,
              "request or response body error for url (" + origin() + "/cut/package.bin)");
    EXPECT_EQ(f.heads, 1);
}

TEST_F(WinHttpTest, AStatusIsAnAnswerAndTheCallerDecidesAboutTheBody) {
    const auto not_found = fetch(origin() + "/status/404");
    ASSERT_TRUE(not_found.status);
    EXPECT_EQ(not_found.head.status, 404);
    EXPECT_EQ(std::string(not_found.body.begin(), not_found.body.end()), "status 404");

    const auto unread = fetch(origin() + "/pkg/package.bin", trusting_the_service(), false);
    ASSERT_TRUE(unread.status);
    EXPECT_EQ(unread.head.status, 200);
    EXPECT_TRUE(unread.pieces.empty());

    const auto stopped = fetch(origin() + "/pkg/package.bin", trusting_the_service(), true, 1);
    ASSERT_TRUE(stopped.status);
    EXPECT_EQ(stopped.pieces.size(), 1u);
}

TEST_F(WinHttpTest, RedirectsAreFollowedUpToTenAndTheFinalAddressKept) {
    const auto ten = fetch(origin() + "/redirect/10/status/200?x=1");
    ASSERT_TRUE(ten.status) << ten.status.error().message;
    EXPECT_EQ(ten.heads, 1) << "a redirect's own head is not handed over";
    EXPECT_EQ(ten.head.status, 200);
    EXPECT_EQ(ten.head.url, origin() + "/status/200?x=1");

    const auto eleven = fetch(origin() + "/redirect/11/status/200");
    ASSERT_FALSE(eleven.status);
    EXPECT_EQ(eleven.status.error().message,
              "error following redirect for url (" + origin() + "/status/200)");
    EXPECT_EQ(eleven.heads, 0);

    const auto loop = fetch(origin() + "/redirect-loop");
    EXPECT_EQ(loop.status.error().message,
              "error following redirect for url (" + origin() + "/redirect-loop)");
}

TEST_F(WinHttpTest, PlainHttpIsRefusedUnlessAllowed) {
    const std::string plain = "http://localhost:" + service().port + "/status/200";
    const auto redirected = fetch(origin() + "/redirect-http/status/200");
    EXPECT_EQ(redirected.status.error().message, "error following redirect for url (" + plain + ")");
    EXPECT_EQ(fetch(plain).status.error().message, "builder error for url (" + plain + ")");
}

struct TrustCase {
    std::string name;
    std::string host;
    bool with_service_ca = false;
    bool with_stranger_ca = false;
    bool accept_invalid_certs = false;
    bool accept_invalid_hostnames = false;
    bool works = false;
};

class Trust : public ::testing::TestWithParam<TrustCase> {};

TEST_P(Trust, CertificatesAndHostNames) {
    const auto& c = GetParam();
    HttpClientConfig config;
    if (c.with_service_ca) config.extra_ca_file = service().ca;
    if (c.with_stranger_ca) config.extra_ca_file = service().stranger;
    config.accept_invalid_certs = c.accept_invalid_certs;
    config.accept_invalid_hostnames = c.accept_invalid_hostnames;
    const std::string url = service().origin(c.host) + "/status/200";
    const auto f = fetch(url, config);
    if (c.works) {
        ASSERT_TRUE(f.status) << f.status.error().message;
        EXPECT_EQ(f.head.status, 200);
    } else {
        ASSERT_FALSE(f.status);
        EXPECT_EQ(f.status.error().message, "error sending request for url (" + url + ")");
        EXPECT_EQ(f.heads, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Trust,
    ::testing::Values(TrustCase{"unknown_root", "localhost", false, false, false, false, false},
                      TrustCase{"another_extra_root", "localhost", false, true, false, false, false},
                      TrustCase{"the_extra_root", "localhost", true, false, false, false, true},
                      TrustCase{"invalid_certs_accepted", "localhost", false, false, true, false, true},
                      TrustCase{"wrong_name", "127.0.0.1", true, false, false, false, false},
                      TrustCase{"wrong_name_accepted", "127.0.0.1", true, false, false, true, true},
                      TrustCase{"wrong_name_with_invalid_certs", "127.0.0.1", false, false, true, false,
                                false},
                      TrustCase{"anything_accepted", "127.0.0.1", false, false, true, true, true}),
    [](const auto& tp) { return tp.param.name; });

TEST(WinHttpErrors, NoServerAndNoCertificateFile) {
    const auto refused = fetch("https://localhost:1/x");
    EXPECT_EQ(refused.status.error().message, "error sending request for url (https://localhost:1/x)");

    HttpClientConfig config;
    config.extra_ca_file = service().data + "\\no-such.pem";
    EXPECT_EQ(make_winhttp_client(config).error().message, "builder error");
}

// Lines the CONNECT proxy has logged so far.
std::vector<std::string> proxy_requests() {
    std::ifstream in{std::filesystem::path(widen(required_env("TAMO_TEST_PROXY_LOG")))};
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class WinHttpProxy : public WinHttpTest {
protected:
    static constexpr const wchar_t* kSettings =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        for (auto name : {L"HTTPS_PROXY", L"HTTP_PROXY", L"ALL_PROXY", L"NO_PROXY"})
            SetEnvironmentVariableW(name, nullptr);
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kSettings, L"ProxyEnable");
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kSettings, L"ProxyServer");
    }
    std::wstring proxy() const { return L"127.0.0.1:" + widen(required_env("TAMO_TEST_PROXY_PORT")); }
    std::string connect_line() const { return "CONNECT localhost:" + service().port + " HTTP/1.1"; }
};

TEST_F(WinHttpProxy, TheProxyVariableIsUsedUnlessTheHostIsExcepted) {
    SetEnvironmentVariableW(L"HTTPS_PROXY", (L"http://" + proxy()).c_str());
    auto before = proxy_requests().size();
    const auto through = fetch(origin() + "/status/200");
    ASSERT_TRUE(through.status) << through.status.error().message;
    auto lines = proxy_requests();
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.back(), connect_line());

    SetEnvironmentVariableW(L"NO_PROXY", L"example.org,localhost");
    before = proxy_requests().size();
    ASSERT_TRUE(fetch(origin() + "/status/200").status);
    EXPECT_EQ(proxy_requests().size(), before);
}

TEST_F(WinHttpProxy, TheUsersInternetSettingsAreUsedWithoutVariables) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, kSettings, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    const DWORD on = 1;
    const std::wstring server = proxy();
    RegSetValueExW(key, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof(on));
    RegSetValueExW(key, L"ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                   static_cast<DWORD>((server.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);

    const auto before = proxy_requests().size();
    const auto through = fetch(origin() + "/status/200");
    ASSERT_TRUE(through.status) << through.status.error().message;
    auto lines = proxy_requests();
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.back(), connect_line());
}

// The update pipeline's own check and download over this client.
TEST_F(WinHttpTest, TheUpdateCheckAndDownloadRunOverIt) {
    update::Updater updater;
    updater.current_version = SemVer::parse("1.7.11").value();
    updater.target = {"windows", "x86_64", "nsis"};
    updater.product_name = "Tamo";
    updater.settings.endpoints.push_back(
        Url::parse(origin() + "/update/platforms/{{target}}/{{arch}}/{{current_version}}").value());
    const auto factory = winhttp_client_factory(service().ca);

    auto found = update::check_for_update(updater, factory);
    ASSERT_TRUE(found) << found.error().message;
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->version, "1.8.0");
    EXPECT_EQ((*found)->download_url.href(), origin() + "/pkg/package.bin");

    std::vector<std::size_t> pieces;
    std::optional<std::uint64_t> total;
    int done = 0;
    auto bytes = update::download_update(
        **found, factory,
        [&](std::size_t length, std::optional<std::uint64_t> announced) {
            pieces.push_back(length);
            total = announced;
        },
        [&] { ++done; });
    ASSERT_TRUE(bytes) << bytes.error().message;
    EXPECT_EQ(*bytes, package_bytes());
    EXPECT_EQ(total, package_bytes().size());
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(pieces.empty());
}

}  // namespace
}  // namespace tamo::platform::win32
