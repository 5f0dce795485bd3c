// The page's update check through the real shell and its web view host,
// beside the stand-in runtime: the shell in "on-test-service" is built with
// the local test service as its service (and so as its update endpoint), and
// with_test_service.sh starts that service on the shell's port around this
// program. The stand-in page invokes the command as the service's page does:
// a POST to the IPC protocol from the service's origin, with the invocation
// key the page scripts hold. What the service offers is set through its
// control address before each start (tools/test-service/hosted_site.py).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win32/win32_http.hpp"
#include "stand_in_webview_record.hpp"
#include "startup_test_support.hpp"
#include "test_service_env.hpp"

namespace tamo::platform::win32::testing {
namespace {

const std::string kRoot = TAMO_SERVICE_ROOT;
const std::string kOrigin = kRoot.substr(0, kRoot.size() - 1);
const std::string kCheck = "http://tamoipc.localhost/check_native_update";

// Tells the service what its update endpoint answers from now on.
void offer(const std::string& query) {
    update::HttpClientConfig config;
    config.extra_ca_file = required_env("TAMO_TEST_CA_CERT");
    auto client = make_winhttp_client(config);
    ASSERT_TRUE(client) << client.error().message;
    int status = 0;
    const auto done = (*client)->get(
        update::HttpRequest{kRoot + "e2e/control?" + query, {}},
        [&](const update::HttpResponseHead& head) {
            status = head.status;
            return true;
        },
        [](std::span<const std::uint8_t>) { return true; });
    ASSERT_TRUE(done) << done.error().message;
    ASSERT_EQ(status, 200) << "the service did not take " << query;
}

// The recorded answers to the page's requests, from their status on.
std::vector<std::string> answers(const std::vector<std::string>& lines) {
    std::vector<std::string> found;
    for (const auto& l : lines) {
        if (l.starts_with(R"({"event":"response")")) found.push_back(l.substr(l.find(R"("status")")));
    }
    return found;
}

// A JSON text as the record writes a response body: a JSON string.
std::string as_record_string(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The whole recorded answer: `marker` says which of the page's callbacks runs
// ("ok" or "error"), `body` is the command's answer. Only the service's
// origin may read it across origins (`cors_origin`; empty for another site).
std::string answer(const std::string& marker, const std::string& cors_origin, const std::string& body) {
    const std::string cors = cors_origin.empty()
                                 ? std::string()
                                 : R"(["Access-Control-Allow-Origin",")" + cors_origin +
                                       R"("],["Access-Control-Expose-Headers","Tamo-Response"],)";
    return R"("status":200,"reason":"OK","headers":[["Content-Type","application/json"],["Tamo-Response",")" +
           marker + R"("],)" + cors + R"(["Vary","Origin"]],"body":)" + as_record_string(body) + "}";
}

struct Case {
    const char* name;
    std::string offer;   // the control query
    std::string marker;  // which of the page's callbacks runs
    std::string body;    // the command's answer as the page reads it
};

TEST(PageUpdateCheck, ThePageGetsTheServicesAnswerThroughTheHost) {
    const std::wstring log = test_folder() + L"\\webview-update.log";
    const std::wstring script = test_folder() + L"\\webview-update.script";
    const ScopedEnvironment log_variable{L"TAMO_STANDIN_WEBVIEW_LOG", log};
    const ScopedEnvironment script_variable{L"TAMO_STANDIN_WEBVIEW_SCRIPT", script};
    // As the service's page invokes it: no arguments, from the service's
    // origin, with the key; and once more from another site, which is
    // refused before anything is asked of the service.
    std::ofstream(std::filesystem::path(script), std::ios::binary | std::ios::trunc)
        << "request POST " << kCheck << " " << kOrigin
        << " Content-Type:application/json Tamo-Callback:1 Tamo-Error:2 Tamo-Invoke-Key:${KEY} -- {}\n"
        << "request POST " << kCheck << " https://example.org"
        << " Content-Type:application/json Tamo-Callback:1 Tamo-Error:2 Tamo-Invoke-Key:${KEY} -- {}\n";

    const Case cases[] = {
        {"a newer release",
         "update=flat&version=v1.8.0&package=tamo-update.bin"
         "&notes=Faster%20start%2C%20and%20stickers%20in%20search."
         "&date=2024-05-01T09%3A05%3A07.250%2B03%3A00",
         "ok",
         R"({"version":"1.8.0","currentVersion":")" TAMO_SHELL_VERSION
         R"(","notes":"Faster start, and stickers in search.","date":"2024-05-01 9:05:07.25 +03:00:00"})"},
        {"a newer release without notes or date", "update=platforms&version=2.0.0", "ok",
         R"({"version":"2.0.0","currentVersion":")" TAMO_SHELL_VERSION R"(","notes":null,"date":null})"},
        {"no release offered", "update=none", "ok", "null"},
        {"the same version offered", "update=flat&version=" TAMO_SHELL_VERSION, "ok", "null"},
        {"the endpoint fails", "update=error", "error",
         R"("Could not fetch a valid release JSON from the remote")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(offer(c.offer));
        DeleteFileW(log.c_str());
        {
            RunningProgram shell(test_folder() + L"\\on-test-service\\tamo.exe", L"");
            ASSERT_TRUE(wait_for_stand_in_webview_line(log, R"({"event":"scriptEnd"})", kDeadlineMs))
                << "the page script did not run to its end";
        }
        const auto found = answers(stand_in_webview_record(log));
        ASSERT_EQ(found.size(), 2u);
        EXPECT_EQ(found[0], answer(c.marker, kOrigin, c.body));
        EXPECT_EQ(found[1], answer("error", "", R"("Command check_native_update not allowed by ACL")"));
    }
    DeleteFileW(log.c_str());
    DeleteFileW(script.c_str());
}

}  // namespace
}  // namespace tamo::platform::win32::testing
