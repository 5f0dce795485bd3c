#include "app/navigation.hpp"

#include "app/deep_link_navigation.hpp"
#include "base/diagnostics.hpp"

namespace tamo::app {
namespace {

constexpr std::string_view kDeepLinkScheme = "tamo";

bool same_origin(const Url& target, const ServiceOrigin& service) {
    const Url root = service.root();
    return target.scheme == root.scheme && target.host == root.host && target.port == root.port;
}

// Carries out a verdict that is not Load; true when the caller should load
// the address itself.
bool act(Shell& shell, const fw::AppHandle& app, const Url& target, NavigationVerdict verdict) {
    switch (verdict) {
        case NavigationVerdict::Load:
            return true;
        case NavigationVerdict::OpenInBrowser:
            if (!shell.os.open_in_browser) return false;
            if (!shell.browser_launches.take()) {
                // A page's burst, not the user's request: refused quietly.
                test_trace({"not opening ", target.href(), " in the browser: too many addresses at once"});
                return false;
            }
            // Not from inside the web view's own callback.
            (void)app.spawn([open = shell.os.open_in_browser, address = target.href()] {
                // The address stays out of the line: it may name a chat.
                if (auto opened = open(address); !opened) {
                    diagnose({"cannot open an address in the browser: ", opened.error().message});
                }
            });
            return false;
        case NavigationVerdict::DeepLink:
            // After the web view's callback has returned: this navigates it.
            (void)app.post([app, target, service = shell.config.service] {
                navigate_to_deep_link(app, target, service);
            });
            return false;
        case NavigationVerdict::Refuse:
            return false;
    }
    return false;
}

// What leaves the window (the browser starts, a deep link brings the window
// forward and moves it) happens only when the user asked: a script — of a
// frame inside the page above all — cannot do it by itself.
bool needs_gesture(NavigationVerdict verdict) {
    return verdict == NavigationVerdict::OpenInBrowser || verdict == NavigationVerdict::DeepLink;
}

}  // namespace

NavigationVerdict judge_navigation(const Url& target, const ServiceOrigin& service) {
    if (target.scheme == kDeepLinkScheme) return NavigationVerdict::DeepLink;
    if (target.scheme != "https" && target.scheme != "http") return NavigationVerdict::Refuse;
    if (same_origin(target, service)) return NavigationVerdict::Load;
    return NavigationVerdict::OpenInBrowser;
}

bool grant_media(const std::string& page_url, const ServiceOrigin& service) {
    auto page = Url::parse(page_url);
    return page && same_origin(*page, service);
}

bool on_media_request(Shell& shell, fw::AppHandle&, const std::string&, const std::string& page_url) {
    return grant_media(page_url, shell.config.service);
}

bool on_navigation(Shell& shell, fw::AppHandle& app, const std::string&,
                   const fw::NavigationRequest& request) {
    if (request.main_frame == false) return true;
    auto target = Url::parse(request.url);
    if (!target) return request.main_frame != true;
    const auto verdict = judge_navigation(*target, shell.config.service);
    if (!request.main_frame) {
        // A web address in a frame the web view cannot place yet goes on:
        // the web view asks again, frame known, once the answer arrives.
        // A link the user followed to another origin opens in the browser
        // at once (from a frame inside the page as well), so that site
        // never hears from the window.
        if (verdict == NavigationVerdict::Load) return true;
        if (verdict == NavigationVerdict::OpenInBrowser && !(request.user_gesture && !request.redirect))
            return true;
        // Documents a frame makes of its own (a blank frame, inline HTML).
        if (target->scheme == "about" || target->scheme == "data" || target->scheme == "blob") return true;
    }
    if (needs_gesture(verdict) && !request.user_gesture) return false;
    return act(shell, app, *target, verdict);
}

void on_new_window(Shell& shell, fw::AppHandle& app, const std::string& webview_label, const std::string& url,
                   std::optional<bool> user_gesture) {
    auto target = Url::parse(url);
    if (!target) return;
    const auto verdict = judge_navigation(*target, shell.config.service);
    if (needs_gesture(verdict) && user_gesture == false) return;
    if (act(shell, app, *target, verdict)) {
        (void)app.post([app, webview_label, page = *target] { (void)app.navigate(webview_label, page); });
    }
}

}  // namespace tamo::app
