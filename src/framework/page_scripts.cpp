/*
 * Builds the list of scripts for a web view by filling templates with names, platform traits,
 * labels and the invocation key. build_page_scripts() computes the values once, then runs the
 * framework's scripts, those of the services and, if asked for, the page API through
 * fill_template(), keeping that order. Text that is missing, or a placeholder without a value,
 * fails the whole build with an error naming the script. Values enter the templates as source
 * text, so strings pass through js_string() first.
 */
#include "framework/page_scripts.hpp"

#include <nlohmann/json.hpp>

#include "framework/names.hpp"
#include "framework/page_script_assets.hpp"

namespace tamo::fw {
namespace {

// The name runs from the opening mark to the next double underscore, so it may hold single
// underscores but not two in a row: __TEMPLATE_ipc_base__ names ipc_base.
constexpr std::string_view kOpen = "__TEMPLATE_";
constexpr std::string_view kClose = "__";

// Installation order; see the header.
constexpr std::string_view kFrameworkScripts[] = {
    "ipc.js",      "shell.js", "pattern.js",        "transport.js", "core.js", "event_registry.js",
    "metadata.js", "path.js",  "event_unlisten.js", "drag.js",
};
constexpr std::string_view kApiScripts[] = {"api_core.js", "api_window.js", "api_services.js"};

Result<PageScript> asset_script(std::string_view name, const TemplateValues& values) {
    auto text = assets::find(name);
    if (!text) return fail("page script " + std::string(name) + " is not compiled in");
    auto filled = fill_template(*text, values);
    if (!filled) return fail("page script " + std::string(name) + ": " + filled.error().message);
    return PageScript{std::string(name), std::move(*filled)};
}

}  // namespace

std::string_view notification_page_script() {
    // The text is returned unfilled, and is empty when the asset is not found.
    // build_page_scripts() skips a service whose template is empty.
    return assets::find("notification.js").value_or("");
}

std::string js_string(std::string_view text) {
    // The arguments ask for compact output with everything beyond ASCII escaped, so U+2028 cannot
    // appear raw in a script. With the replace handler, invalid UTF-8 becomes U+FFFD where dump()
    // would otherwise throw.
    return nlohmann::json(std::string(text)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

TemplateValues template_values(const PageScriptParams& p) {
    const auto& t = p.traits;
    // Most values are quoted strings. localhost_protocols is a bare true or false, and native_post
    // goes in unquoted, so message_post_js must already be valid JavaScript where its placeholder
    // stands. A key added here must match the placeholder's spelling in the templates.
    return {
        {"bridge_global", js_string(names::kBridgeGlobal)},
        {"api_global", js_string(names::kApiGlobal)},
        {"shell_flag", js_string(names::kShellFlag)},
        {"message_channel", js_string(names::kMessageChannel)},
        {"serialize_hook", js_string(names::kSerializeHook)},
        {"drag_attribute", js_string(names::kDragRegionAttribute)},
        {"callback_header", js_string(names::kCallbackHeader)},
        {"error_header", js_string(names::kErrorHeader)},
        {"key_header", js_string(names::kInvokeKeyHeader)},
        {"response_header", js_string(names::kResponseHeader)},
        {"response_ok", js_string(names::kResponseOk)},
        {"response_error", js_string(names::kResponseError)},
        {"channel_key_field", js_string(names::kChannelKeyField)},
        {"protocol_blocked_option", js_string(names::kProtocolBlockedOption)},
        {"raw_payload_option", js_string(names::kRawPayloadOption)},
        {"asset_scheme", js_string(names::kAssetScheme)},
        {"ipc_base",
         js_string(names::protocol_base(names::kIpcScheme, t.localhost_protocols, t.http_scheme))},
        {"localhost_protocols", t.localhost_protocols ? "true" : "false"},
        {"http_scheme", js_string(t.http_scheme)},
        {"os_name", js_string(t.os_name)},
        {"path_separator", js_string(t.path_separator)},
        {"path_delimiter", js_string(t.path_delimiter)},
        {"native_post", t.message_post_js},
        {"invoke_key", js_string(p.invoke_key)},
        {"window_label", js_string(p.window_label)},
        {"webview_label", js_string(p.webview_label)},
    };
}

Result<std::string> fill_template(std::string_view text, const TemplateValues& values) {
    std::string out;
    out.reserve(text.size() + 256);
    std::size_t pos = 0;
    // Each round copies the text before a placeholder, then its value. In "a __TEMPLATE_os_name__
    // b" open is 2, the name spans 13 to 20 and pos becomes 22, leaving " b" for the final append.
    // The search goes on in the template, not in the output, so a value that happens to contain
    // placeholder text is not expanded again.
    for (;;) {
        const std::size_t open = text.find(kOpen, pos);
        if (open == std::string_view::npos) break;
        const std::size_t name_start = open + kOpen.size();
        const std::size_t close = text.find(kClose, name_start);
        if (close == std::string_view::npos) return fail("unterminated template placeholder");
        const std::string_view name = text.substr(name_start, close - name_start);
        auto it = values.find(name);
        if (it == values.end()) return fail("no value for template " + std::string(name));
        out.append(text.substr(pos, open - pos));
        out.append(it->second);
        pos = close + kClose.size();
    }
    out.append(text.substr(pos));
    return out;
}

Result<std::vector<PageScript>> build_page_scripts(const PageScriptParams& params) {
    const TemplateValues values = template_values(params);
    std::vector<PageScript> scripts;
    for (std::string_view name : kFrameworkScripts) {
        auto s = asset_script(name, values);
        // One failing script discards those already built: the caller gets the full set or an
        // error.
        if (!s) return std::unexpected(s.error());
        scripts.push_back(std::move(*s));
    }
    for (const auto& service : params.service_scripts) {
        if (service.template_text.empty()) continue;
        auto filled = fill_template(service.template_text, values);
        if (!filled) return fail("page script of service " + service.service + ": " + filled.error().message);
        scripts.push_back(PageScript{"service:" + service.service, std::move(*filled)});
    }
    if (params.global_api) {
        for (std::string_view name : kApiScripts) {
            auto s = asset_script(name, values);
            if (!s) return std::unexpected(s.error());
            scripts.push_back(std::move(*s));
        }
    }
    return scripts;
}

}  // namespace tamo::fw
