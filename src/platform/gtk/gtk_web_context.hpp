#pragma once
// The web engine's context shared by every web view of the process: the
// persistent profile (storage, cache and cookies under the profile folder),
// the IPC protocol registered as a secure, CORS-enabled custom scheme, and
// the development build's extra trusted certificate.
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/result.hpp"
#include "platform/gtk/gtk_downloads.hpp"
#include "platform/gtk/gtk_gobject_ptr.hpp"
#include "platform/gtk/gtk_tls.hpp"
#include "platform/gtk/gtk_ui_link.hpp"

namespace tamo::platform::gtk {

class GtkWebContext {
public:
    // Creates the profile folder (mode 0700, with missing parents); a
    // failure carries the system's message.
    static Result<std::unique_ptr<GtkWebContext>> create(const std::filesystem::path& profile_dir,
                                                         std::unique_ptr<TlsAnchors> anchors,
                                                         std::shared_ptr<GtkUiLink> ui);

    WebKitWebContext* get() const { return context_.get(); }

    // The development certificate applies to pages of `host` too (no-op
    // without one).
    void trust_host(const std::string& host);

    // For a page that failed with `peer`'s certificate: true when the
    // development anchor vouches for it, in which case it is now allowed
    // for that host and the caller loads the page again. The engine keeps
    // an allowance in its network process only, and forgets it when that
    // process ends (a crash, the engine's own restart): a certificate
    // allowed before, with a page of its host loaded since, is allowed
    // again. False for one allowed with no page loaded since, so a failing
    // page is not retried forever.
    bool allow_by_anchor(GTlsCertificate* peer, const std::string& host);

    // A page of `host` loaded (committed): its allowances worked.
    void page_loaded(const std::string& host);

private:
    GtkWebContext() = default;

    struct Allowance {
        std::string host;
        GObjectPtr<GTlsCertificate> certificate;
        bool proven = false;  // a page of the host has loaded since it was given
    };

    GObjectPtr<WebKitWebContext> context_;
    std::unique_ptr<TlsAnchors> anchors_;
    std::vector<Allowance> allowed_;
    std::unique_ptr<GtkDownloads> downloads_;  // before the context goes
};

}  // namespace tamo::platform::gtk
