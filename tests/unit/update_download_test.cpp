// The package download: announced length, status texts, pieces, and the JSON
// the page receives.
#include <cstdint>
#include <memory>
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

// The accepted form is one optional plus sign followed by decimal digits whose value fits 64 bits;
// leading zeros are fine. 18446744073709551615 is the largest value that passes, and one more
// gives nullopt instead of wrapping round to 0. Spaces, tabs, separators and a hex prefix make the
// whole value unknown: nothing is trimmed, and no leading part such as the 3 of "3,000" is kept.
TEST(ContentLength, Table) {
    // The case with a NUL inside passes its length of 4, since a string built from the bare
    // literal would end at the NUL and test the valid "30". The literal is also split after \0,
    // because \00 would be read as a single octal escape.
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
    // The brackets make an empty value or a trailing tab visible in the failure text.
    for (const auto& [value, total] : cases)
        EXPECT_EQ(parse_content_length(value), total) << "[" << value << "]";
}

// A code without a standard phrase still gets a text, so a message built from it has no gap. 299
// and 599 lie in known classes but have no phrase of their own, and 0 lies outside the classes
// altogether.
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

// Both the key of the fake's route and the source of download_url. FakeClient looks up the
// request's address by exact text, so an address that changed on its way through Url::parse would
// be answered with 404.
constexpr char kPackageUrl[] = "https://chat.example/pkg/Tamo-1.8.0.exe";

class Download : public ::testing::Test {
protected:
    // The package starts as an empty success only because a Result must hold something; download()
    // overwrites it. done is a count and not a flag, so a completion reported twice shows up as 2.
    struct Run {
        Result<Bytes> package = Bytes{};
        std::vector<std::pair<std::size_t, std::optional<std::uint64_t>>> pieces;
        int done = 0;
    };

    Run download(FakeResponse response) {
        // The route has to be in place before download_update asks the factory for a client,
        // because each FakeClient takes its own copy of the routes when it is made.
        http.on(kPackageUrl, std::move(response));
        AvailableUpdate update;
        update.download_url = *Url::parse(kPackageUrl);
        // Set here so that PiecesThenCompletion can find it again in the recorded request, which
        // shows that the update's own client settings reach the HTTP client.
        update.client.accept_invalid_certs = true;
        Run run;
        // Both callbacks write into the local run by reference, so they may be called only while
        // download_update is running.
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

// The header name is in lower case and its value has a plus sign, so this run also depends on a
// case-insensitive lookup and on the parser's rule for "+6".
TEST_F(Download, PiecesThenCompletion) {
    auto run =
        download(FakeResponse{std::nullopt, 200, {{"content-length", "+6"}}, {"MZ", "abcd"}, std::nullopt});
    // The streamed message is evaluated only when the check fails, so error() is not touched on a
    // successful result.
    ASSERT_TRUE(run.package) << run.package.error().message;
    EXPECT_EQ(std::string(run.package->begin(), run.package->end()), "MZabcd");
    using Piece = std::pair<std::size_t, std::optional<std::uint64_t>>;
    // Each report carries the length of its own piece, not a running sum: 2 and 4 add up to the
    // announced 6, which is repeated with each piece.
    EXPECT_EQ(run.pieces, (std::vector<Piece>{{2, 6}, {4, 6}}));
    EXPECT_EQ(run.done, 1);

    ASSERT_EQ(http.requests().size(), 1u);
    const auto& request = http.requests()[0];
    // Compared as a whole list, so an extra header or a different order fails as well.
    EXPECT_EQ(request.headers,
              (std::vector<Header>{{"Accept", "application/octet-stream"}, {"User-Agent", kUserAgent}}));
    EXPECT_TRUE(request.config.accept_invalid_certs);
}

// The callbacks must agree with the result: a completed body gives one completion, even when it is
// empty, and a failure gives none. Pieces that arrived before a failure stay reported.
TEST_F(Download, Outcomes) {
    using Piece = std::pair<std::size_t, std::optional<std::uint64_t>>;
    struct Case {
        const char* name;
        FakeResponse response;
        std::vector<Piece> pieces;
        int done;
        std::string error;  // empty: success
    };
    // An announced length is only information at this level: with "1" announced, four bytes still
    // succeed and both reports keep the total of 1. The 404 case has a body, yet expects no
    // pieces, because a bad status is refused at the head. In the failure midway, 3 of 10 bytes
    // are reported before the error.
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
        // A new fake drops the requests recorded for the case before.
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

// A server that sends pieces of one size after a head of its choosing, for
// as long as it is read (up to a safety stop, so that a client without a
// limit ends too).
class StreamingServer final : public HttpClient {
public:
    StreamingServer(std::vector<Header> headers, std::size_t piece, std::size_t max_pieces)
        : headers_(std::move(headers)), piece_(piece), max_pieces_(max_pieces) {}

    // Returns success even when the client stops reading, so an error for an oversized package has
    // to come from download_update itself and cannot be the server's.
    Status get(const HttpRequest&, const HeadFn& on_head, const PieceFn& on_piece) override {
        HttpResponseHead head;
        head.status = 200;
        head.headers = headers_;
        if (!on_head(head)) return {};
        // One buffer serves for each piece. The piece that on_piece turns down has been delivered
        // but is not added to sent.
        const std::vector<std::uint8_t> bytes(piece_, 0x5a);
        while (sent < max_pieces_ && on_piece(bytes)) ++sent;
        return {};
    }

    std::size_t sent = 0;  // pieces the client took and wanted more after

private:
    std::vector<Header> headers_;
    std::size_t piece_;
    std::size_t max_pieces_;
};

// pieces_reported counts progress calls, including one for a piece that is then refused, so it can
// be one higher than the server's sent.
struct Streamed {
    Result<Bytes> package = Bytes{};
    std::size_t pieces_reported = 0;
    std::vector<std::size_t> reservations;  // what the buffer advice was told, in order
};

Streamed stream(StreamingServer& server, std::size_t max_bytes = kMaxPackageBytes) {
    AvailableUpdate update;
    update.download_url = *Url::parse(kPackageUrl);
    Streamed out;
    HttpClientFactory factory = [&server](const HttpClientConfig&) -> Result<std::unique_ptr<HttpClient>> {
        // The test keeps the server; the download gets a forwarding client.
        struct Forward final : HttpClient {
            explicit Forward(HttpClient& s) : server(s) {}
            Status get(const HttpRequest& r, const HeadFn& h, const PieceFn& p) override {
                return server.get(r, h, p);
            }
            HttpClient& server;
        };
        // The download owns and destroys only the Forward object; the server behind its reference
        // lives on.
        return std::unique_ptr<HttpClient>(std::make_unique<Forward>(server));
    };
    out.package = download_update(
        update, factory, [&](std::size_t, std::optional<std::uint64_t>) { ++out.pieces_reported; }, [] {},
        [&](std::uint8_t*, std::size_t reserved) { out.reservations.push_back(reserved); }, max_bytes);
    return out;
}

constexpr std::size_t kMiB = std::size_t{1} << 20;

// 16 pieces of 65536 bytes are exactly 1048576, which is still allowed; the 17th brings the sum to
// 1114112. The 100'000 pieces are far beyond that, so a client that ignored the limit would end
// with a wrong result instead of hanging.
TEST(DownloadLimits, AnEndlessBodyFailsOncePastTheLimit) {
    StreamingServer endless({}, 64 * 1024, 100'000);
    const auto run = stream(endless, kMiB);
    ASSERT_FALSE(run.package);
    // The text names the limit, not the number of bytes received.
    EXPECT_EQ(run.package.error().message, "the update package is larger than 1048576 bytes");
    EXPECT_EQ(endless.sent, 16u);  // 16 pieces make the limit; the 17th stops the read
    // Progress for the 17th piece is reported before the limit refuses it, hence one more than the
    // server counted.
    EXPECT_EQ(run.pieces_reported, 17u);
    EXPECT_EQ(package_too_large_text(kMaxPackageBytes), "the update package is larger than 1073741824 bytes");
}

// Only the bytes received are held against the limit. 1000 is announced, yet 1048576 bytes pass,
// and one piece more fails with or without an announcement.
TEST(DownloadLimits, MoreThanAnnouncedFailsOnlyPastTheLimit) {
    struct Case {
        const char* announced;
        std::size_t pieces;
        bool ok;
    };
    const Case cases[] = {
        {"1000", 16, true},   // exactly the limit, far more than announced
        {"1000", 17, false},  // one piece past it
        {"", 17, false},      // nothing announced
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.announced) + ", " + std::to_string(c.pieces) + " pieces");
        std::vector<Header> headers;
        // An empty text stands for no header at all, not for a header with an empty value.
        if (*c.announced) headers.push_back({"Content-Length", c.announced});
        StreamingServer server(headers, 64 * 1024, c.pieces);
        const auto run = stream(server, kMiB);
        EXPECT_EQ(run.package.has_value(), c.ok);
        if (run.package) {
            EXPECT_EQ(run.package->size(), c.pieces * 64 * 1024);
        }
    }
}

TEST(DownloadLimits, TheAnnouncedLengthIsNotReservedBeforeBytesArrive) {
    // 2 GiB announced, three small pieces sent: the first room is small.
    StreamingServer liar({{"Content-Length", "2147483648"}}, 1000, 3);
    // The announced 2147483648 is also above the default limit of 1073741824. The download
    // succeeds all the same, since only the 3000 bytes that arrive count.
    const auto run = stream(liar);
    ASSERT_TRUE(run.package) << run.package.error().message;
    EXPECT_EQ(run.package->size(), 3000u);
    // Without this check, the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(run.reservations.empty());
    for (std::size_t reserved : run.reservations) EXPECT_LE(reserved, 16 * kMiB);

    // An honest large package: a small start, then the announced total at
    // once when the bytes have outgrown it; never more than the total.
    StreamingServer honest({{"Content-Length", std::to_string(40 * kMiB)}}, kMiB, 40);
    const auto big = stream(honest);
    ASSERT_TRUE(big.package) << big.package.error().message;
    EXPECT_EQ(big.package->size(), 40 * kMiB);
    // The first 16 pieces fill the opening 16 MiB; the 17th no longer fits, and the room goes
    // straight to the announced 40 MiB. A third entry would mean another reallocation and copy.
    EXPECT_EQ(big.reservations, (std::vector<std::size_t>{16 * kMiB, 40 * kMiB}));
}

// The payload is compared as text, so key names and key order are part of the contract with the
// page. An unknown total is null and not 0, and a count of UINT64_MAX is written in full digits,
// without rounding or an exponent.
TEST(PageJson, ProgressPayloads) {
    EXPECT_EQ(to_json(UpdateProgress::progress(1000, 1000, 3000)),
              R"({"event":"progress","chunkLength":1000,"downloaded":1000,"contentLength":3000})");
    EXPECT_EQ(to_json(UpdateProgress::progress(2000, 3000, 3000)),
              R"({"event":"progress","chunkLength":2000,"downloaded":3000,"contentLength":3000})");
    EXPECT_EQ(
        to_json(UpdateProgress::progress(16384, UINT64_MAX, std::nullopt)),
        R"({"event":"progress","chunkLength":16384,"downloaded":18446744073709551615,"contentLength":null})");
    // The finished event has the same keys as a progress event, with zeros and null, so the page
    // reads one shape for both.
    EXPECT_EQ(to_json(UpdateProgress::finished()),
              R"({"event":"finished","chunkLength":0,"downloaded":0,"contentLength":null})");
    EXPECT_STREQ(kProgressEventName, "tamo-update-progress");
}

// Absent notes and an absent date are sent as null instead of being left out.
TEST(PageJson, UpdateInfo) {
    AvailableUpdate update;
    update.version = "1.8.0";
    update.current_version = "1.7.11";
    EXPECT_EQ(to_json(update_info(update)),
              R"({"version":"1.8.0","currentVersion":"1.7.11","notes":null,"date":null})");

    update.notes = "Исправления \"важные\"\n";
    // The date is written in a form of its own, not as it was parsed: the hour 09 becomes 9, the
    // fraction .250 becomes .25, and the offset +03:00 gains seconds.
    update.date = *DateTime::parse("2024-05-01T09:05:07.250+03:00");
    EXPECT_EQ(to_json(update_info(update)),
              R"({"version":"1.8.0","currentVersion":"1.7.11","notes":"Исправления \"важные\"\n",)"
              R"("date":"2024-05-01 9:05:07.25 +03:00:00"})");
    // Z turns into +00:00:00, and a time without a fraction still shows .0.
    update.date = *DateTime::parse("2024-05-01T12:30:00Z");
    // Empty notes stay an empty string, distinct from the null of absent notes.
    update.notes = "";
    EXPECT_EQ(
        to_json(update_info(update)),
        R"({"version":"1.8.0","currentVersion":"1.7.11","notes":"","date":"2024-05-01 12:30:00.0 +00:00:00"})");
}

}  // namespace
}  // namespace tamo::update
