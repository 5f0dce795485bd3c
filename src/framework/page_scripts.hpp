#pragma once
// The scripts installed into every document of a web view, before the page's
// own scripts, in this order: the message channel; the shell flag and the
// bridge object; the bridge bundle (pattern, transport with the invocation
// key, core, event registry); the window and web-view labels; the built-in
// services' scripts (path, listener removal, window drag); the registered
// services' scripts; the global page API.
//
// The templates are filled once per web view. A placeholder is an
// identifier `__TEMPLATE_<name>__`, so the unfilled files are still valid
// JavaScript; every value is a JS expression (strings JSON-quoted).
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "framework/platform_traits.hpp"

namespace tamo::fw {

struct PageScript {
    std::string name;  // the asset's file name, or "service:<name>"
    std::string text;
};

struct ServiceScript {
    std::string service;
    std::string_view template_text;
};

struct PageScriptParams {
    PlatformTraits traits;
    std::string invoke_key;
    std::string window_label;
    std::string webview_label;
    bool global_api = true;
    std::vector<ServiceScript> service_scripts;  // registration order
};

using TemplateValues = std::map<std::string, std::string, std::less<>>;

TemplateValues template_values(const PageScriptParams& params);

// Fails naming the first placeholder that has no value.
Result<std::string> fill_template(std::string_view text, const TemplateValues& values);

Result<std::vector<PageScript>> build_page_scripts(const PageScriptParams& params);

// The page-side replacement of the Notification interface, as a template for
// the notification service's page_script().
std::string_view notification_page_script();

// A JS string literal (JSON-quoted, ASCII only).
std::string js_string(std::string_view text);

}  // namespace tamo::fw
