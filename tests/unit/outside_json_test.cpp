// JSON from outside the process, at every place it comes in: nesting beyond
// the limit is a plain error (a crash would come from copying or printing a
// value built that deep), and so is a text beyond the length limit.
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "base/json_read.hpp"
#include "deeplink/deep_link_state.hpp"
#include "framework/invocation.hpp"
#include "framework/ipc_channel.hpp"
#include "framework/ipc_http.hpp"
#include "update/release.hpp"

namespace tamo {
namespace {

constexpr std::size_t kDeep = 100'000;

// `levels` arrays (or objects) one inside the other, with `inner` innermost.
std::string nested(std::size_t levels, bool objects = false, const std::string& inner = "1") {
    std::string text;
    // Six bytes is the cost of an object level, five to open and one to close. Array levels need
    // two, so this is enough for both.
    text.reserve(levels * 6 + inner.size());
    for (std::size_t i = 0; i < levels; ++i) text += objects ? "{\"a\":" : "[";
    text += inner;
    for (std::size_t i = 0; i < levels; ++i) text += objects ? '}' : ']';
    return text;
}

// The payload is spliced in as raw JSON, so the caller must bring its own quotes for a string. The
// surrounding object adds one level of nesting.
std::string channel_message(const std::string& payload) {
    return R"({"cmd":"plugin:notification|notify","callback":1,"error":2,"invokeKey":"k","payload":)" +
           payload + "}";
}

// The same call as the channel message, in HTTP form: the command is percent-encoded in the path,
// and callback, error and key travel as headers. The body is therefore the payload alone and adds
// no level.
fw::HttpRequest ipc_request(std::string body) {
    return fw::HttpRequest{"POST",
                           "http://tamoipc.localhost/plugin%3Anotification%7Cnotify",
                           {{"Content-Type", "application/json"},
                            {"Tamo-Callback", "1"},
                            {"Tamo-Error", "2"},
                            {"Tamo-Invoke-Key", "k"}},
                           std::move(body)};
}

std::string release_with(const std::string& extra) {
    return R"({"version":"1.8.0","url":"https://example.com/p.exe","signature":"s","extra":)" + extra + "}";
}

// One place outside JSON comes in: the text it would be given, and what it
// made of it (nothing: accepted; otherwise the error text, or "dropped" for
// the listener payload, which is dropped without a message).
struct Boundary {
    // Also the key by which the tests below find the expected error or skip a boundary, so a
    // rename has to be made there too.
    const char* name;
    std::function<std::string(const std::string& nesting)> wrap;
    std::function<std::optional<std::string>(const std::string& text)> read;
    std::size_t levels_around;  // levels the wrapping itself adds
};

const Boundary kBoundaries[] = {
    {"channel message", channel_message,
     [](const std::string& text) -> std::optional<std::string> {
         auto inv = fw::decode_channel_message(text);
         if (inv) return std::nullopt;
         return inv.error().message;
     },
     1},
    {"ipc body", [](const std::string& nesting) { return nesting; },
     [](const std::string& text) -> std::optional<std::string> {
         // Decoding gives either an invocation or a finished HTTP response. The status is put
         // before the body so that one string checks both, as in "400 invalid JSON body: ...".
         auto decoded = fw::decode_http_request(ipc_request(text), {});
         if (std::holds_alternative<fw::HttpInvocation>(decoded)) return std::nullopt;
         const auto& response = std::get<fw::HttpResponse>(decoded);
         return std::to_string(response.status) + " " + response.body;
     },
     0},
    {"release", release_with,
     [](const std::string& text) -> std::optional<std::string> {
         // Two results, one inside the other: the outer is empty when the text is not JSON, and
         // the inner carries the error for JSON that was refused or is no usable release.
         auto release = update::parse_release(text);
         if (!release) return "not JSON";
         if (*release) return std::nullopt;
         return release->error().message;
     },
     1},
    {"deep-link listener payload", [](const std::string& nesting) { return nesting; },
     [](const std::string& text) -> std::optional<std::string> {
         if (deeplink::decode_new_url_payload(text)) return std::nullopt;
         return "dropped";
     },
     0},
};

TEST(OutsideJson, NestingFarBeyondTheLimitIsAnErrorAtEveryBoundary) {
    const std::string refused = "JSON nested deeper than 64 levels";
    const std::pair<const char*, std::string> nestings[] = {
        {"arrays", nested(kDeep)},
        {"objects", nested(kDeep, true)},
        // Never closed: refused on the way in, before the syntax error at the end.
        {"unclosed arrays", std::string(kDeep, '[')},
    };
    const std::pair<const char*, std::string> expected[] = {
        {"channel message", "the message is not usable JSON: " + refused},
        {"ipc body", "400 invalid JSON body: " + refused},
        {"release", "the release JSON was refused: " + refused},
        {"deep-link listener payload", "dropped"},
    };
    for (const auto& boundary : kBoundaries) {
        for (const auto& [shape, nesting] : nestings) {
            SCOPED_TRACE(std::string(boundary.name) + ", " + shape);
            const auto outcome = boundary.read(boundary.wrap(nesting));
            // Stays empty for a boundary that has no row in expected. The comparison then fails
            // even if the text was accepted, since an empty optional is not equal to an empty
            // string, so a new boundary can't slip through.
            std::string want;
            for (const auto& [name, text] : expected) {
                if (std::string(name) == boundary.name) want = text;
            }
            EXPECT_EQ(outcome, want);
        }
    }
}

// Exactly the limit is still read, where the format allows a nested value.
TEST(OutsideJson, NestingUpToTheLimitIsRead) {
    for (const auto& boundary : kBoundaries) {
        if (std::string(boundary.name) == "deep-link listener payload") continue;  // strings only
        SCOPED_TRACE(boundary.name);
        // The limit counts the wrapping as well: a payload inside the channel message or the
        // release may have 63 levels of its own, and an IPC body all 64. One more level must tip
        // each of them over.
        const std::size_t inside = 64 - boundary.levels_around;
        EXPECT_EQ(boundary.read(boundary.wrap(nested(inside))), std::nullopt);
        EXPECT_EQ(boundary.read(boundary.wrap(nested(inside, true))), std::nullopt);
        const auto over = boundary.read(boundary.wrap(nested(inside + 1)));
        ASSERT_TRUE(over.has_value());
        EXPECT_NE(over->find("JSON nested deeper than 64 levels"), std::string::npos) << *over;
    }
}

TEST(OutsideJson, ValuesReadAtTheLimitKeepTheirContent) {
    // 63 arrays and the message object make exactly 64 levels.
    auto inv = fw::decode_channel_message(channel_message(nested(63, false, "\"deepest\"")));
    ASSERT_TRUE(inv) << inv.error().message;
    const nlohmann::json* value = &inv->body.json;
    // Steps down through every array to the innermost value. The type is checked before each
    // index, so a payload cut short fails the test at that level.
    for (int i = 0; i < 63; ++i) {
        ASSERT_TRUE(value->is_array());
        value = &(*value)[0];
    }
    EXPECT_EQ(*value, "deepest");

    auto release = update::parse_release(release_with(nested(63, true)));
    // Both layers are checked before the release is used: the text was JSON, and the release in it
    // was accepted.
    ASSERT_TRUE(release && *release);
    EXPECT_TRUE((*release)->raw["extra"].is_object());
}

TEST(OutsideJson, ChannelMessagesLongerThanAnIpcBodyAreRefused) {
    // A JSON string just long enough: valid, but past the limit.
    const std::string filler(fw::kMaxInvocationBytes - channel_message("\"\"").size() + 1, 'x');
    const std::string message = channel_message("\"" + filler + "\"");
    ASSERT_EQ(message.size(), fw::kMaxInvocationBytes + 1);
    auto inv = fw::decode_channel_message(message);
    ASSERT_FALSE(inv);
    EXPECT_EQ(inv.error().message, "the message is not usable JSON: JSON text longer than " +
                                       std::to_string(fw::kMaxInvocationBytes) + " bytes");
}

TEST(OutsideJson, TheReaderNamesItsFault) {
    // Small limits keep every row readable, and each row that is too deep stays within 16 bytes,
    // so depth is the one limit it can break.
    const JsonLimits small{.max_depth = 3, .max_bytes = 16};
    struct Row {
        const char* text;
        std::optional<JsonFault> fault;
    };
    // Objects and arrays count alike: {"a":[{}]} is three levels deep, and one more array around
    // it makes four. "[[[[" is both too deep and unfinished, and depth is reported because the
    // fourth bracket is met before the end. The quotes count towards the length, so 14 characters
    // make 16 bytes and 16 make 18.
    const Row rows[] = {
        {"[[[1]]]", std::nullopt},
        {R"({"a":[{}]})", std::nullopt},
        {"[[[[1]]]]", JsonFault::TooDeep},
        {R"([{"a":[{}]}])", JsonFault::TooDeep},
        {"[[[[", JsonFault::TooDeep},
        {"[1,]", JsonFault::Syntax},
        {"", JsonFault::Syntax},
        {"\"0123456789abcd\"", std::nullopt},  // 16 bytes: exactly the length limit
        {"\"0123456789abcdef\"", JsonFault::TooLong},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        auto read = read_json(row.text, small);
        if (!row.fault) {
            EXPECT_TRUE(read) << read.error().message;
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().fault, *row.fault);
        }
    }
    // The message names the limit that was passed in, 3 here, and not the 64 seen at the
    // boundaries above.
    EXPECT_EQ(read_json("[[[[1]]]]", small).error().message, "JSON nested deeper than 3 levels");
    EXPECT_EQ(read_json("\"0123456789abcdef\"", small).error().message, "JSON text longer than 16 bytes");
    // Just a fragment is compared, since the rest of the text describes the particular mistake and
    // where it was found.
    EXPECT_NE(read_json("[1,]", small).error().message.find("syntax error"), std::string::npos);
}

}  // namespace
}  // namespace tamo
