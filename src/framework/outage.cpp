#include "framework/outage.hpp"

namespace tamo::fw {
namespace {

std::string detail_or(const LoadReport& report, const char* fallback) {
    return report.detail.empty() ? std::string(fallback) : report.detail;
}

}  // namespace

std::optional<LoadFailure> outage_of(const LoadReport& report) {
    // A frame's failure is the frame's own; the page around it is there.
    if (!report.main_frame) return std::nullopt;
    // The navigation became a download: the page stays, the file comes.
    // WebView2 ends such a navigation as aborted, WebKitGTK as interrupted.
    if (report.download) return std::nullopt;
    auto outage = [&](LoadFailureKind kind, const char* fallback) {
        return LoadFailure{report.url, kind, detail_or(report, fallback)};
    };
    switch (report.error) {
        case LoadError::None:
        case LoadError::Unknown:
            // An answer came: only a 5xx one means the service is missing.
            // No answer and no reason: the engine's error page would stay
            // with nothing to bring the page back.
            if (report.http_status >= 500 && report.http_status <= 599) {
                return LoadFailure{report.url, LoadFailureKind::ServerError,
                                   "HTTP " + std::to_string(report.http_status)};
            }
            if (report.error == LoadError::Unknown && report.http_status == 0) {
                return outage(LoadFailureKind::Unreachable, "the page could not be loaded");
            }
            return std::nullopt;
        case LoadError::Cancelled:
        case LoadError::PolicyStopped:
        case LoadError::AuthRequired:
            return std::nullopt;
        case LoadError::EngineCancelled:
            // Nobody of ours stopped it: the engine gave up on the
            // connection (seen after TLS failures), and its error page would
            // commit at the service's address.
            return outage(LoadFailureKind::Unreachable, "the connection was cancelled");
        case LoadError::Unreachable:
            return outage(LoadFailureKind::Unreachable, "the server cannot be reached");
        case LoadError::TimedOut:
            return outage(LoadFailureKind::Unreachable, "the connection timed out");
        case LoadError::BadResponse:
            return outage(LoadFailureKind::Unreachable, "the server's answer was not understood");
        case LoadError::Tls:
            return outage(LoadFailureKind::Tls, "TLS: the certificate was not accepted");
    }
    return std::nullopt;
}

}  // namespace tamo::fw
