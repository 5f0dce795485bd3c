#pragma once
// Where the main window's page may go. The window belongs to the service:
// its main frame stays on the service origin, whatever a link, a redirect or
// the page itself asks. An address of another web origin opens in the
// user's browser instead, a deep link goes the way of every deep link, and
// any other address goes nowhere. A page of another origin must never run
// in the window, which holds the page scripts and the invocation key.
#include <optional>
#include <string>

#include "app/shell.hpp"
#include "base/origin.hpp"
#include "base/url.hpp"
#include "framework/app.hpp"

namespace tamo::app {

enum class NavigationVerdict {
    Load,           // the service's own page: load it in the window
    OpenInBrowser,  // another http(s) origin
    DeepLink,       // a tamo: address: mapped to the service's page, as from a later start
    Refuse,         // anything else
};

NavigationVerdict judge_navigation(const Url& target, const ServiceOrigin& service);

// The camera and microphone are the service's alone: a page of any other
// origin in the window gets neither. A frame of another origin inside the
// service's page asks through that page, which must have delegated to it.
bool grant_media(const std::string& page_url, const ServiceOrigin& service);

// The media hook: grant_media for the main window's page.
bool on_media_request(Shell& shell, fw::AppHandle& app, const std::string& webview_label,
                      const std::string& page_url);

// The navigation hook: the main frame's navigations only (a frame inside the
// page goes where the page sends it). The browser and deep links need the
// user's gesture (request.user_gesture), and the browser opens a few
// addresses a second at most (Shell::browser_launches). A web view that cannot place the
// frame before it loads asks again once it can; until then a web address goes
// on, a deep link goes the deep-link way and other schemes go nowhere (a
// frame's own blank or inline document aside).
bool on_navigation(Shell& shell, fw::AppHandle& app, const std::string& webview_label,
                   const fw::NavigationRequest& request);

// The new-window hook: no window is ever made; the address is judged as a
// navigation of the window that asked, and the service's own page loads in
// that window. The browser and deep links need the user's gesture where
// the web view tells whether there was one.
void on_new_window(Shell& shell, fw::AppHandle& app, const std::string& webview_label, const std::string& url,
                   std::optional<bool> user_gesture);

}  // namespace tamo::app
