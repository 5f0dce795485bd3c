#pragma once
// Whether a load the engine reports is an outage of the service: the one
// rule for every backend. A backend reports only what its engine told it (how
// the load ended, the HTTP status, which frame, whether a download took the
// navigation over); this table decides, so that WebKitGTK and WebView2 come
// to the same answer for the same event.
#include <cstdint>
#include <optional>
#include <string>

#include "framework/recovery_policy.hpp"

namespace tamo::fw {

// How a load ended, in words common to the engines.
enum class LoadError : std::uint8_t {
    None,             // an answer came; http_status says which
    Cancelled,        // stopped by a newer load, by the user or by the shell
    EngineCancelled,  // dropped by the engine's own network layer, nobody asked
    PolicyStopped,    // the navigation policy (the shell's) or a download took it over
    Unreachable,      // no network, refused, no such host, reset, aborted
    TimedOut,
    Tls,           // the certificate or the TLS exchange
    BadResponse,   // the server's answer could not be read, a redirect failed
    AuthRequired,  // a login is asked for (server or proxy): the engine asks the user
    Unknown,       // the engine named no reason
};

struct LoadReport {
    std::string url;
    bool main_frame = true;
    bool download = false;  // a download took the navigation over
    LoadError error = LoadError::None;
    int http_status = 0;   // 0: no answer
    std::string detail{};  // the engine's words, for the own page's small print
};

// The outage `report` shows, or nothing when the page is not missing (a
// frame's load, a download, a stop, a login prompt, an answer below 500).
std::optional<LoadFailure> outage_of(const LoadReport& report);

}  // namespace tamo::fw
