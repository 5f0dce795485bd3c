#pragma once
// Acting on deep links: the page address, then the window.
#include <string_view>

#include "base/origin.hpp"
#include "base/url.hpp"
#include "framework/app.hpp"

namespace tamo::app {

// Maps `incoming`; an accepted address brings the main window forward and
// navigates its web view there. Refused addresses, a missing window and
// failed requests are all silent.
void handle_deep_link(const fw::AppHandle& app, const Url& incoming, const ServiceOrigin& service);

// The program's listener for "deep-link://new-url": a payload that is not an
// array of address strings drops the whole event.
void on_new_url_event(const fw::AppHandle& app, std::string_view payload, const ServiceOrigin& service);

}  // namespace tamo::app
