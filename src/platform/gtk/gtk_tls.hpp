#pragma once
// One extra trusted certificate for development and test builds: the local
// test service's. The web view's engine has no way to add a trust anchor,
// so the anchor is applied per host, never globally: a certificate that is
// the anchor itself, or that the anchor issued for that host, is allowed
// for that host alone. A product build passes no anchor and none of this
// runs.
#include <gio/gio.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/gtk/gtk_gobject_ptr.hpp"

namespace tamo::platform::gtk {

class TlsAnchors {
public:
    // Every certificate in the PEM file.
    static Result<TlsAnchors> load(const std::filesystem::path& pem_file);

    const std::vector<GObjectPtr<GTlsCertificate>>& certificates() const { return certs_; }

    // The hosts the anchors apply to (exact, case-insensitive names).
    void add_host(std::string host);
    bool covers(std::string_view host) const;

    // True when `peer`, presented by `host`, is one of the anchors or was
    // issued by one of them for that host name and is within its validity.
    bool trusts(GTlsCertificate* peer, std::string_view host) const;

private:
    std::vector<GObjectPtr<GTlsCertificate>> certs_;
    std::set<std::string, std::less<>> hosts_;
};

}  // namespace tamo::platform::gtk
