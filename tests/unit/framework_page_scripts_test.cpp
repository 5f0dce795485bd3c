// Filling the page-script templates and their installation order.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/page_scripts.hpp"

namespace tamo::fw {
namespace {

// Covers how script templates become the list of scripts installed in a page. fill_template
// replaces each __TEMPLATE_name__ mark with a ready piece of JavaScript; build_page_scripts
// applies this to scripts in a fixed order, with those of the services between the core and the
// API. A mark without a value makes either of them fail as a whole. The key set here contains both
// kinds of quotes and a tag, so that a key inserted without escaping would break the expected
// text.
PageScriptParams params() {
    PageScriptParams p;
    p.invoke_key = "K3y\"with'quotes</x>";
    p.window_label = "main";
    p.webview_label = "main";
    return p;
}

std::vector<std::string> names_of(const std::vector<PageScript>& scripts) {
    std::vector<std::string> out;
    for (const auto& s : scripts) out.push_back(s.name);
    return out;
}

TEST(PageScripts, InstallationOrder) {
    auto p = params();
    // "updater" has an empty script and therefore no entry in the expected list. The other
    // services keep the order given here.
    p.service_scripts = {{"notification", notification_page_script()}, {"updater", ""}, {"x", "/* x */"}};
    auto scripts = build_page_scripts(p);
    ASSERT_TRUE(scripts) << scripts.error().message;
    EXPECT_EQ(names_of(*scripts),
              (std::vector<std::string>{"ipc.js", "shell.js", "pattern.js", "transport.js", "core.js",
                                        "event_registry.js", "metadata.js", "path.js", "event_unlisten.js",
                                        "drag.js", "service:notification", "service:x", "api_core.js",
                                        "api_window.js", "api_services.js"}));

    // Without the global API the three api_ scripts at the end are left out, which makes the last
    // service script the final entry.
    p.global_api = false;
    auto without_api = build_page_scripts(p);
    ASSERT_TRUE(without_api);
    EXPECT_EQ(names_of(*without_api).back(), "service:x");
}

TEST(PageScripts, EveryPlaceholderFilledAndTheKeyOnlyInTheTransport) {
    auto p = params();
    p.service_scripts = {{"notification", notification_page_script()}};
    auto scripts = build_page_scripts(p);
    ASSERT_TRUE(scripts);
    // The key as a JSON string: the double quote gains a backslash, while the single quote and the
    // tag stay as they are.
    const std::string quoted_key = R"("K3y\"with'quotes</x>")";
    for (const auto& s : *scripts) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.text.find("__TEMPLATE_"), std::string::npos);
        // Compares two truth values, so it fails both when the key turns up in another script and
        // when it is missing from transport.js.
        EXPECT_EQ(s.text.find("K3y") != std::string::npos, s.name == "transport.js");
    }
    const auto transport = std::find_if(scripts->begin(), scripts->end(),
                                        [](const PageScript& s) { return s.name == "transport.js"; });
    EXPECT_NE(transport->text.find("const KEY = " + quoted_key + ";"), std::string::npos);
    EXPECT_NE(transport->text.find(R"(const IPC_BASE = "http://tamoipc.localhost/";)"), std::string::npos);
}

TEST(PageScripts, PlatformAndLabelsFillTheirPlaces) {
    auto p = params();
    // The quote in the label has to come out escaped in metadata.js, or it would end the string
    // early.
    p.window_label = "w\"1";
    p.webview_label = "v1";
    p.traits.localhost_protocols = false;
    p.traits.path_separator = "/";
    p.traits.path_delimiter = ":";
    // This is inserted as code, not as a quoted string: ipc.js has to read "const post = function
    // ...".
    p.traits.message_post_js = "function (m) { window.webkit.messageHandlers.ipc.postMessage(m); }";
    auto scripts = build_page_scripts(p);
    ASSERT_TRUE(scripts);
    auto text = [&](const char* name) {
        return std::find_if(scripts->begin(), scripts->end(),
                            [&](const PageScript& s) { return s.name == name; })
            ->text;
    };
    EXPECT_NE(text("metadata.js").find(R"(currentWindow: { label: "w\"1" })"), std::string::npos);
    EXPECT_NE(text("metadata.js").find(R"(label: "v1")"), std::string::npos);
    EXPECT_NE(text("path.js").find(R"(sep: "/")"), std::string::npos);
    EXPECT_NE(text("transport.js").find(R"(const IPC_BASE = "tamoipc://localhost/";)"), std::string::npos);
    EXPECT_NE(text("ipc.js").find("const post = function (m) { window.webkit"), std::string::npos);
}

TEST(PageScripts, TemplateFilling) {
    const TemplateValues values = {{"a", "1"}, {"b_c", "\"x\""}};
    // Values go in exactly as given, so "x" brings its own quotes, and a mark used twice is filled
    // both times.
    EXPECT_EQ(fill_template("f(__TEMPLATE_a__, __TEMPLATE_b_c__)__TEMPLATE_a__", values), "f(1, \"x\")1");
    EXPECT_EQ(fill_template("no placeholders", values), "no placeholders");
    auto missing = fill_template("x = __TEMPLATE_nope__;", values);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "no value for template nope");
    // The name "a" has a value, but the mark lacks its closing underscores, and that is an error
    // instead of text left in place.
    EXPECT_FALSE(fill_template("x = __TEMPLATE_a", values));

    auto p = params();
    // Service scripts are filled in the same way as the built-in ones. The error puts the
    // service's name in front, so the script at fault can be found.
    p.service_scripts = {{"broken", "__TEMPLATE_unknown__"}};
    auto scripts = build_page_scripts(p);
    ASSERT_FALSE(scripts);
    EXPECT_EQ(scripts.error().message, "page script of service broken: no value for template unknown");
}

}  // namespace
}  // namespace tamo::fw
