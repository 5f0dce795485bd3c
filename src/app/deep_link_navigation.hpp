#pragma once
// Deep links become navigations of the main window. What a link maps to is
// decided in deeplink/mapping.cpp; this is the shell acting on the answer.
//
// Both ways in end at navigate_to_deep_link: the address a first start is
// given (the setup hook in run.cpp), and every "deep-link://new-url" event,
// which the deep-link state announces when a later start hands an address
// over (later_start_arrived in run.cpp).
#include <string_view>

#include "base/origin.hpp"
#include "base/url.hpp"
#include "framework/app.hpp"

namespace tamo::app {

// Maps `incoming`; an accepted address brings the main window forward and
// navigates its web view there. Refused addresses, a missing window and
// failed requests are all silent.
void navigate_to_deep_link(const fw::AppHandle& app, const Url& incoming, const ServiceOrigin& service);

// The shell's listener for "deep-link://new-url": each address of the
// payload goes to navigate_to_deep_link. A payload that is not an array of
// address strings drops the whole event.
void navigate_on_new_url_event(const fw::AppHandle& app, std::string_view payload,
                               const ServiceOrigin& service);

}  // namespace tamo::app
