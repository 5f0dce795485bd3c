#pragma once
// Where the main window's page may go. The window belongs to the service:
// its main frame stays on the service origin, whatever a link, a redirect or
// the page itself asks. An address of another web origin opens in the
// user's browser instead, a deep link goes the way of every deep link, and
// any other address goes nowhere. A page of another origin must never run
// in the window, which holds the page scripts and the invocation key.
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

// The navigation hook: the main frame's navigations only (a frame inside the
// page, or one the web view cannot place, goes where the page sends it).
bool on_navigation(Shell& shell, fw::AppHandle& app, const std::string& webview_label,
                   const fw::NavigationRequest& request);

// The new-window hook: no window is ever made; the address is judged as a
// navigation of the window that asked, and the service's own page loads in
// that window.
void on_new_window(Shell& shell, fw::AppHandle& app, const std::string& webview_label, const std::string& url);

}  // namespace tamo::app
