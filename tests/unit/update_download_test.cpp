// The package download: announced length, status texts, pieces, and the JSON
// the page receives.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/datetime.hpp"
#include "update/content_length.hpp"
#include "update/download.hpp"
#include "update/page_json.hpp"
#include "update/status_reason.hpp"
#include "update_fakes.hpp"

namespace tamo::update {
namespace {

using testing::FakeHttp;
using testing::FakeResponse;

TEST(ContentLength, Table) {
    const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
        {"3000", 3000},
        {"+3000", 3000},
        {"0", 0},
        {"0003", 3},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"3,000", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"++3", std::nullopt},
        {"3 000", std::nullopt},
        {"3000\t", std::nullopt},
        {"0x10", std::nullopt},
        {"3000\x80", std::nullopt},
        {std::string("30\0"
                     "0",
                     4),
         std::nullopt},
    };
    for (const auto& [value, total] : cases)
        EXPECT_EQ(parse_content_length(value), total) << "[" << value << "]";
}

TEST(StatusReason, StandardPhrases) {
    const std::pair<int, const char*> cases[] = {
        {404, "Not Found"},
        {500, "Internal Server Error"},
        {403, "Forbidden"},
        {410, "Gone"},
        {503, "Service Unavailable"},
        {302, "Found"},
        {429, "Too Many Requests"},
        {599, "<unknown status code>"},
        {299, "<unknown status code>"},
        {0, "<unknown status code>"},
    };
    for (const auto& [status, reason] : cases) EXPECT_EQ(status_reason(status), reason) << status;
}

constexpr char kPackageUrl[] = "https://chat.example/pkg/Tamo-1.8.0.exe";

class Download : public ::testing::Test {
protected:
    struct Run {
        Result<Bytes> package = Bytes{};
        std::vector<std::pair<std::size_t, std::optional<std::uint64_t>>> pieces;
        int done = 0;
    };

    Run download(FakeResponse response) {
        http.on(kPackageUrl, std::move(response));
        AvailableUpdate update;
        update.download_url = *Url::parse(kPackageUrl);
        update.client.accept_invalid_certs = true;
        Run run;
        run.package = download_update(
            update, http.factory(),
            [&run](std::size_t length, std::optional<std::uint64_t> total) {
                run.pieces.emplace_back(length, total);
            },
            [&run] { ++run.done; });
        return run;
    }

    FakeHttp http;
};

TEST_F(Download, PiecesThenCompletion) {
    auto run =
        download(FakeResponse{std::nullopt, 200, {{"content-length", "+6"}}, {"MZ", "abcd"}, std::nullopt});
    ASSERT_TRUE(run.package) << run.package.error().message;
    EXPECT_EQ(std::string(run.package->begin(), run.package->end()), "MZabcd");
    using Piece = std::pair<std::size_t, std::optional<std::uint64_t>>;
    EXPECT_EQ(run.pieces, (std::vector<Piece>{{2, 6}, {4, 6}}));
    EXPECT_EQ(run.done, 1);

    ASSERT_EQ(http.requests().size(), 1u);
    const auto& request = http.requests()[0];
    EXPECT_EQ(request.headers,
              (std::vector<Header>{{"Accept", "application/octet-stream"}, {"User-Agent", kUserAgent}}));
    EXPECT_TRUE(request.config.accept_invalid_certs);
}

TEST_F(Download, Outcomes) {
    using Piece = std::pair<std::size_t, std::optional<std::uint64_t>>;
    struct Case {
        const char* name;
        FakeResponse response;
        std::vector<Piece> pieces;
        int done;
        std::string error;  // empty: success
    };
    const Case cases[] = {
        {"no Content-Length",
         {std::nullopt, 200, {}, {"ab", "c"}, std::nullopt},
         {{2, std::nullopt}, {1, std::nullopt}},
         1,
         ""},
        {"odd Content-Length",
         {std::nullopt, 200, {{"Content-Length", "3,000"}}, {"abc"}, std::nullopt},
         {{3, std::nullopt}},
         1,
         ""},
        {"more than announced",
         {std::nullopt, 200, {{"Content-Length", "1"}}, {"ab", "cd"}, std::nullopt},
         {{2, 1}, {2, 1}},
         1,
         ""},
        {"empty body", {std::nullopt, 200, {{"Content-Length", "0"}}, {}, std::nullopt}, {}, 1, ""},
        {"status 404",
         {std::nullopt, 404, {}, {"not here"}, std::nullopt},
         {},
         0,
         "`Download request failed with status: 404 Not Found`"},
        {"status 500",
         {std::nullopt, 500, {}, {}, std::nullopt},
         {},
         0,
         "`Download request failed with status: 500 Internal Server Error`"},
        {"unknown status",
         {std::nullopt, 599, {}, {}, std::nullopt},
         {},
         0,
         "`Download request failed with status: 599 <unknown status code>`"},
        {"transport failure",
         {"error sending request for url (https://chat.example/pkg/Tamo-1.8.0.exe)", 0, {}, {}, std::nullopt},
         {},
         0,
         "error sending request for url (https://chat.example/pkg/Tamo-1.8.0.exe)"},
        {"failure midway",
         {std::nullopt, 200, {{"Content-Length", "10"}}, {"abc"}, "request or response body error"},
         {{3, 10}},
         0,
         "request or response body error"},
    };
    for (const auto& c : cases) {
        http = FakeHttp();
        auto run = download(c.response);
        EXPECT_EQ(run.pieces, c.pieces) << c.name;
        EXPECT_EQ(run.done, c.done) << c.name;
        if (c.error.empty()) {
            EXPECT_TRUE(run.package) << c.name << ": " << run.package.error().message;
        } else {
            ASSERT_FALSE(run.package) << c.name;
            EXPECT_EQ(run.package.error().message, c.error) << c.name;
        }
    }
}

TEST(PageJson, ProgressPayloads) {
    EXPECT_EQ(to_json(UpdateProgress::progress(1000, 1000, 3000)),
              R"({"event":"progress","chunkLength":1000,"downloaded":1000,"contentLength":3000})");
    EXPECT_EQ(to_json(UpdateProgress::progress(2000, 3000, 3000)),
              R"({"event":"progress","chunkLength":2000,"downloaded":3000,"contentLength":3000})");
    EXPECT_EQ(
        to_json(UpdateProgress::progress(16384, UINT64_MAX, std::nullopt)),
        R"({"event":"progress","chunkLength":16384,"downloaded":18446744073709551615,"contentLength":null})");
    EXPECT_EQ(to_json(UpdateProgress::finished()),
              R"({"event":"finished","chunkLength":0,"downloaded":0,"contentLength":null})");
    EXPECT_STREQ(kProgressEventName, "tamo-update-progress");
}

TEST(PageJson, UpdateInfo) {
    AvailableUpdate update;
    update.version = "1.8.0";
    update.current_version = "1.7.11";
    EXPECT_EQ(to_json(update_info(update)),
              R"({"version":"1.8.0","currentVersion":"1.7.11","notes":null,"date":null})");

    update.notes = "Исправления \"важные\"\n";
    update.date = *DateTime::parse("2024-05-01T09:05:07.250+03:00");
    EXPECT_EQ(to_json(update_info(update)),
              R"({"version":"1.8.0","currentVersion":"1.7.11","notes":"Исправления \"важные\"\n",)"
              R"("date":"2024-05-01 9:05:07.25 +03:00:00"})");
    update.date = *DateTime::parse("2024-05-01T12:30:00Z");
    update.notes = "";
    EXPECT_EQ(
        to_json(update_info(update)),
        R"({"version":"1.8.0","currentVersion":"1.7.11","notes":"","date":"2024-05-01 12:30:00.0 +00:00:00"})");
}

}  // namespace
}  // namespace tamo::update
