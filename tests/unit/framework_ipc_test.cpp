// The IPC codec: the HTTP form (requests in, answers out) and the
// message-channel form.
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "framework/ipc_channel.hpp"
#include "framework/ipc_http.hpp"

namespace tamo::fw {
namespace {

// Pins down the two routes of a page's call. Over HTTP, decode_http_request gives either an
// HttpInvocation or a finished response, and encode_http_answer turns the result into headers and
// body. Over the message channel, decode_channel_message reads one JSON text, and the answer is a
// script that runs a callback in the page. The tables of accepted and refused requests start from
// good_request and change one thing per row, so the outcome can be put down to that change. This
// list holds the origins that an HTTP answer may name to the browser.
const std::vector<std::string> kOrigins = {"https://chat.tamoapp.ru"};

// The order of the headers matters, since the tables change them by index: 0 content type, 1
// callback, 2 error, 3 key, 4 origin. The "no origin" row also relies on the origin being last.
// The two ids are the ends of the 32-bit range, 0 and 4294967295.
HttpRequest good_request() {
    return HttpRequest{"POST",
                       "http://tamoipc.localhost/plugin%3Anotification%7Cnotify",
                       {{"Content-Type", "application/json"},
                        {"Tamo-Callback", "4294967295"},
                        {"Tamo-Error", "0"},
                        {"Tamo-Invoke-Key", "key-1"},
                        {"Origin", "https://chat.tamoapp.ru"}},
                       R"({"options":{"title":"Hi"}})"};
}

// Keeps the order and any repeats, so that comparing with a full list catches an extra header as
// well as a missing one.
std::vector<std::string> header_names(const HttpResponse& r) {
    std::vector<std::string> out;
    for (const auto& h : r.headers) out.push_back(h.name);
    return out;
}

TEST(IpcHttp, DecodesAGoodRequest) {
    auto decoded = decode_http_request(good_request(), kOrigins);
    // Checked with ASSERT first, because std::get on the wrong alternative throws.
    ASSERT_TRUE(std::holds_alternative<HttpInvocation>(decoded));
    const auto& http = std::get<HttpInvocation>(decoded);
    // The command is the URL path after percent-decoding: %3A became ":" and %7C became "|".
    EXPECT_EQ(http.invocation.command, "plugin:notification|notify");
    EXPECT_EQ(http.invocation.callback, 4294967295u);
    EXPECT_EQ(http.invocation.error, 0u);
    EXPECT_EQ(http.invocation.key, "key-1");
    EXPECT_FALSE(http.invocation.body.is_raw);
    EXPECT_EQ(http.invocation.body.json, nlohmann::json::parse(R"({"options":{"title":"Hi"}})"));
    EXPECT_EQ(http.allow_origin, "https://chat.tamoapp.ru");
    // The bridge decides the origin from the web view, never from the request.
    EXPECT_TRUE(http.invocation.page_url.empty());
}

TEST(IpcHttp, RequestVariantsThatAreAccepted) {
    struct Row {
        const char* what;
        // Lambdas without captures convert to these plain function pointers. change edits a fresh
        // good_request, and check looks at what came out of the decoder.
        void (*change)(HttpRequest&);
        void (*check)(const HttpInvocation&);
    };
    const Row rows[] = {
        {"custom-scheme address", [](HttpRequest& r) { r.url = "tamoipc://localhost/check_native_update"; },
         [](const HttpInvocation& h) { EXPECT_EQ(h.invocation.command, "check_native_update"); }},
        {"https localhost form", [](HttpRequest& r) { r.url = "https://tamoipc.localhost/a%20b"; },
         [](const HttpInvocation& h) { EXPECT_EQ(h.invocation.command, "a b"); }},
        {"raw body",
         [](HttpRequest& r) {
             // This content type switches the body from JSON to bytes, so text that is not valid
             // UTF-8 is accepted here.
             r.headers[0].value = "application/octet-stream";
             // The length is given explicitly: without the 3, the string would end at the leading
             // zero byte and be empty.
             r.body = std::string("\x00\xff\x01", 3);
         },
         [](const HttpInvocation& h) {
             EXPECT_TRUE(h.invocation.body.is_raw);
             EXPECT_EQ(h.invocation.body.raw, (Bytes{0, 255, 1}));
         }},
        {"content type with parameter, any case",
         [](HttpRequest& r) {
             // Replaces the name as well as the value, so the row shows that header names are also
             // matched without regard to case.
             r.headers[0] = {"content-type", "Application/JSON; charset=UTF-8"};
         },
         [](const HttpInvocation& h) { EXPECT_FALSE(h.invocation.body.is_raw); }},
        {"other origin: no CORS origin", [](HttpRequest& r) { r.headers[4].value = "https://evil.example"; },
         [](const HttpInvocation& h) { EXPECT_FALSE(h.allow_origin.has_value()); }},
        {"no origin", [](HttpRequest& r) { r.headers.pop_back(); },
         [](const HttpInvocation& h) { EXPECT_FALSE(h.allow_origin.has_value()); }},
        {"leading zeros are still decimal", [](HttpRequest& r) { r.headers[1].value = "007"; },
         [](const HttpInvocation& h) { EXPECT_EQ(h.invocation.callback, 7u); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        HttpRequest r = good_request();
        row.change(r);
        auto decoded = decode_http_request(r, kOrigins);
        // A refused row is reported with its status and text, and the loop goes on to the next
        // one; calling std::get on it would throw and end the test.
        if (auto* refused = std::get_if<HttpResponse>(&decoded)) {
            ADD_FAILURE() << "refused: " << refused->status << " " << refused->body;
            continue;
        }
        row.check(std::get<HttpInvocation>(decoded));
    }
}

// A wrong method gives 405 and each other fault 400. Method names are compared with case, so
// "post" is refused. Ids must be plain decimal digits that fit 32 bits: 4294967296, one past the
// maximum, is refused instead of wrapping to 0.
TEST(IpcHttp, MalformedRequestsAreRefused) {
    struct Row {
        const char* what;
        void (*change)(HttpRequest&);
        int status;
    };
    const Row rows[] = {
        {"GET", [](HttpRequest& r) { r.method = "GET"; }, 405},
        {"PUT", [](HttpRequest& r) { r.method = "PUT"; }, 405},
        {"post in lower case", [](HttpRequest& r) { r.method = "post"; }, 405},
        {"another host", [](HttpRequest& r) { r.url = "http://evil.localhost/check_native_update"; }, 400},
        {"the service host", [](HttpRequest& r) { r.url = "https://chat.tamoapp.ru/check_native_update"; },
         400},
        {"custom scheme, other host", [](HttpRequest& r) { r.url = "tamoipc://other/check_native_update"; },
         400},
        {"no command", [](HttpRequest& r) { r.url = "http://tamoipc.localhost/"; }, 400},
        {"two segments", [](HttpRequest& r) { r.url = "http://tamoipc.localhost/a/b"; }, 400},
        {"not a URL", [](HttpRequest& r) { r.url = "::"; }, 400},
        {"command not UTF-8", [](HttpRequest& r) { r.url = "http://tamoipc.localhost/%FF"; }, 400},
        {"callback missing", [](HttpRequest& r) { r.headers.erase(r.headers.begin() + 1); }, 400},
        {"callback empty", [](HttpRequest& r) { r.headers[1].value = ""; }, 400},
        {"callback negative", [](HttpRequest& r) { r.headers[1].value = "-1"; }, 400},
        {"callback with plus", [](HttpRequest& r) { r.headers[1].value = "+1"; }, 400},
        {"callback fraction", [](HttpRequest& r) { r.headers[1].value = "1.5"; }, 400},
        {"callback too big", [](HttpRequest& r) { r.headers[1].value = "4294967296"; }, 400},
        {"callback spaced", [](HttpRequest& r) { r.headers[1].value = " 1"; }, 400},
        {"callback hex", [](HttpRequest& r) { r.headers[1].value = "0x10"; }, 400},
        {"error id letters", [](HttpRequest& r) { r.headers[2].value = "abc"; }, 400},
        {"error id missing", [](HttpRequest& r) { r.headers.erase(r.headers.begin() + 2); }, 400},
        {"key missing", [](HttpRequest& r) { r.headers.erase(r.headers.begin() + 3); }, 400},
        {"key not text", [](HttpRequest& r) { r.headers[3].value = "\xff\xfe"; }, 400},
        {"content type missing", [](HttpRequest& r) { r.headers.erase(r.headers.begin()); }, 400},
        {"text/plain", [](HttpRequest& r) { r.headers[0].value = "text/plain"; }, 400},
        {"form data", [](HttpRequest& r) { r.headers[0].value = "application/x-www-form-urlencoded"; }, 400},
        {"JSON that does not parse", [](HttpRequest& r) { r.body = "{"; }, 400},
        {"empty JSON body", [](HttpRequest& r) { r.body = ""; }, 400},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new copy for each row: some rows erase a header, which would shift the indexes that
        // later rows use.
        HttpRequest r = good_request();
        row.change(r);
        auto decoded = decode_http_request(r, kOrigins);
        ASSERT_TRUE(std::holds_alternative<HttpResponse>(decoded));
        const auto& response = std::get<HttpResponse>(decoded);
        EXPECT_EQ(response.status, row.status);
        EXPECT_FALSE(response.body.empty());
        // A refusal carries no answer marker: no page callback runs for it.
        EXPECT_FALSE(find_header(response.headers, "Tamo-Response").has_value());
        // A refusal names the service origin too, since without this header the browser would keep
        // the status and text from the page's script.
        EXPECT_EQ(find_header(response.headers, "Access-Control-Allow-Origin"), "https://chat.tamoapp.ru");
    }
}

TEST(IpcHttp, PreflightNamesOnlyTheServiceOrigin) {
    // A preflight is the browser's own question ahead of the real request, so it has no callback
    // ids, key or content type, and the decoder must not ask for them.
    HttpRequest r{"OPTIONS",
                  "http://tamoipc.localhost/check_native_update",
                  {{"Origin", "https://chat.tamoapp.ru"}},
                  ""};
    auto decoded = decode_http_request(r, kOrigins);
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(decoded));
    const auto& ok = std::get<HttpResponse>(decoded);
    EXPECT_EQ(ok.status, 204);
    EXPECT_EQ(find_header(ok.headers, "Access-Control-Allow-Origin"), "https://chat.tamoapp.ru");
    EXPECT_EQ(find_header(ok.headers, "Access-Control-Allow-Methods"), "POST, OPTIONS");
    // These are the headers a call carries, as in good_request. A browser does not send the real
    // request if one that needs permission is missing from this list.
    EXPECT_EQ(find_header(ok.headers, "Access-Control-Allow-Headers"),
              "Content-Type, Tamo-Callback, Tamo-Error, Tamo-Invoke-Key");

    // Origins are compared whole. The service host on port 8443 or over http counts as another
    // origin, and "*" and "null" have no special meaning.
    for (const char* origin :
         {"https://evil.example", "https://chat.tamoapp.ru:8443", "http://chat.tamoapp.ru", "null", "*"}) {
        SCOPED_TRACE(origin);
        r.headers = {{"Origin", origin}};
        auto other = std::get<HttpResponse>(decode_http_request(r, kOrigins));
        // The status stays 204 for a foreign origin. The refusal lies in the missing Allow-Origin
        // header, without which the browser does not go on to the real request.
        EXPECT_EQ(other.status, 204);
        EXPECT_FALSE(find_header(other.headers, "Access-Control-Allow-Origin").has_value());
    }
}

TEST(IpcHttp, AnswerCarriesValueTypeMarkerAndCors) {
    // The keys are given as b, a and come out as a, b, because nlohmann::json keeps object keys
    // sorted by default.
    const auto ok = encode_http_answer(Answer::value({{"b", 1}, {"a", nullptr}}), "https://chat.tamoapp.ru");
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, R"({"a":null,"b":1})");
    EXPECT_EQ(find_header(ok.headers, "Content-Type"), "application/json");
    EXPECT_EQ(find_header(ok.headers, "Tamo-Response"), "ok");
    EXPECT_EQ(find_header(ok.headers, "Access-Control-Allow-Origin"), "https://chat.tamoapp.ru");
    // The page must be able to read the marker across origins.
    EXPECT_EQ(find_header(ok.headers, "Access-Control-Expose-Headers"), "Tamo-Response");

    // An error's message is sent as a JSON string, hence the quotes in the body, and the marker
    // tells the page which callback to run. With nullopt as the origin, no Allow-Origin header is
    // written.
    const auto error = encode_http_answer(Answer::error("Command x not allowed by ACL"), std::nullopt);
    EXPECT_EQ(error.body, R"("Command x not allowed by ACL")");
    EXPECT_EQ(find_header(error.headers, "Tamo-Response"), "error");
    EXPECT_FALSE(find_header(error.headers, "Access-Control-Allow-Origin").has_value());

    const auto bytes = encode_http_answer(Answer::bytes({0, 7, 255}), std::nullopt);
    // The expected text needs its explicit length, since it begins with a zero byte. Raw bytes go
    // out unchanged, marked by their content type.
    EXPECT_EQ(bytes.body, std::string("\x00\x07\xff", 3));
    EXPECT_EQ(find_header(bytes.headers, "Content-Type"), "application/octet-stream");

    // Ready JSON text is passed through untouched: z stays ahead of a, where a parsed and
    // rewritten value would have its keys sorted.
    const auto ordered = encode_http_answer(Answer::json_text(R"({"z":1,"a":2})"), std::nullopt);
    EXPECT_EQ(ordered.body, R"({"z":1,"a":2})");

    // Without the marker a dropped call looks like neither success nor error. The full list of
    // names below also rules out a Content-Type for the empty body.
    const auto dropped = http_dropped_response("https://chat.tamoapp.ru");
    EXPECT_FALSE(find_header(dropped.headers, "Tamo-Response").has_value());
    EXPECT_TRUE(dropped.body.empty());
    EXPECT_EQ(header_names(dropped), (std::vector<std::string>{"Access-Control-Allow-Origin",
                                                               "Access-Control-Expose-Headers", "Vary"}));
}

TEST(IpcChannel, DecodesAMessage) {
    // Two different "options" appear here. The outer one belongs to the message and lands in
    // inv->options; the one inside payload is the command's own argument and stays in the body.
    auto inv = decode_channel_message(
        R"({"cmd":"plugin:notification|notify","callback":1,"error":4294967295,)"
        R"("options":{"ipcProtocolBlocked":true},"payload":{"options":{"title":"Hi"}},"invokeKey":"k"})");
    ASSERT_TRUE(inv) << inv.error().message;
    EXPECT_EQ(inv->command, "plugin:notification|notify");
    EXPECT_EQ(inv->callback, 1u);
    EXPECT_EQ(inv->error, 4294967295u);
    EXPECT_EQ(inv->key, "k");
    EXPECT_EQ(inv->options, nlohmann::json({{"ipcProtocolBlocked", true}}));
    EXPECT_EQ(inv->body.json, nlohmann::json::parse(R"({"options":{"title":"Hi"}})"));

    // JSON has no type for bytes, so a raw payload arrives as an array of numbers. It is
    // rawPayload in the options that makes the decoder read the array as bytes.
    auto raw = decode_channel_message(
        R"({"cmd":"c","callback":1,"error":2,"options":{"rawPayload":true},"payload":[0,255,7],"invokeKey":"k"})");
    ASSERT_TRUE(raw) << raw.error().message;
    EXPECT_TRUE(raw->body.is_raw);
    EXPECT_EQ(raw->body.raw, (Bytes{0, 255, 7}));

    // The payload may be left out, which gives an empty object, and options may be null. The
    // command, both ids and the key are present, since the table below shows that a message
    // without one of them is refused.
    auto minimal =
        decode_channel_message(R"({"cmd":"c","callback":0,"error":0,"invokeKey":"","options":null})");
    ASSERT_TRUE(minimal) << minimal.error().message;
    EXPECT_EQ(minimal->body.json, nlohmann::json::object());
}

TEST(IpcChannel, MalformedMessagesAreRefused) {
    // The rows go field by field: text that is not a JSON object, then a missing, empty or
    // mistyped command, then bad ids, key and options. The last three concern raw payloads, which
    // must be arrays with values from 0 to 255, so 256 and -1 are refused and not cut down to a
    // byte.
    const char* rows[] = {
        "",
        "not json",
        "[1,2]",
        R"({"callback":1,"error":2,"invokeKey":"k"})",
        R"({"cmd":"","callback":1,"error":2,"invokeKey":"k"})",
        R"({"cmd":5,"callback":1,"error":2,"invokeKey":"k"})",
        R"({"cmd":"c","error":2,"invokeKey":"k"})",
        R"({"cmd":"c","callback":-1,"error":2,"invokeKey":"k"})",
        R"({"cmd":"c","callback":1.5,"error":2,"invokeKey":"k"})",
        R"({"cmd":"c","callback":"1","error":2,"invokeKey":"k"})",
        R"({"cmd":"c","callback":1,"error":4294967296,"invokeKey":"k"})",
        R"({"cmd":"c","callback":1,"error":2})",
        R"({"cmd":"c","callback":1,"error":2,"invokeKey":7})",
        R"({"cmd":"c","callback":1,"error":2,"invokeKey":"k","options":"x"})",
        R"({"cmd":"c","callback":1,"error":2,"invokeKey":"k","options":{"rawPayload":true},"payload":{}})",
        R"({"cmd":"c","callback":1,"error":2,"invokeKey":"k","options":{"rawPayload":true},"payload":[256]})",
        R"({"cmd":"c","callback":1,"error":2,"invokeKey":"k","options":{"rawPayload":true},"payload":[-1]})",
    };
    for (const char* text : rows) {
        EXPECT_FALSE(decode_channel_message(text).has_value()) << text;
    }
}

// Found by the fuzz tier (ipc_channel): a payload nested a million levels
// deep overflowed the stack while the decoder copied it. It is refused.
TEST(IpcChannel, DeeplyNestedPayloadIsRefused) {
    const std::size_t depth = 1'000'000;
    // The brackets balance, so this is well-formed JSON and its depth is the one thing to object
    // to. The decoder has to return a refusal; running out of stack would end the whole test
    // program.
    const std::string text = R"({"cmd":"c","callback":1,"error":2,"invokeKey":"k","payload":)" +
                             std::string(depth, '[') + std::string(depth, ']') + "}";
    EXPECT_FALSE(decode_channel_message(text).has_value());
}

TEST(IpcChannel, AnswerScriptRunsTheMatchingCallback) {
    // Of the two ids, 11 is for success and 22 for failure. The kind of answer picks one, and the
    // value is written into the call as JSON.
    EXPECT_EQ(channel_answer_script(11, 22, Answer::value({{"a", 1}})),
              R"(window["__TAMO_BRIDGE__"].runCallback(11, {"a":1}))");
    EXPECT_EQ(channel_answer_script(11, 22, Answer::error("plugin x not found")),
              R"(window["__TAMO_BRIDGE__"].runCallback(22, "plugin x not found"))");
    // The bytes are written as a number array and wrapped so that the page's callback receives an
    // ArrayBuffer, not a list of numbers.
    EXPECT_EQ(channel_answer_script(11, 22, Answer::bytes({1, 255})),
              R"(window["__TAMO_BRIDGE__"].runCallback(11, new Uint8Array([1,255]).buffer))");
    // Line and paragraph separators would end a string literal in older engines.
    EXPECT_EQ(channel_answer_script(1, 2, Answer::value("a\u2028b\u2029c")),
              R"(window["__TAMO_BRIDGE__"].runCallback(1, "a\u2028b\u2029c"))");
}

}  // namespace
}  // namespace tamo::fw
