#include "platform/gtk/gtk_tls.hpp"

#include <algorithm>

namespace tamo::platform::gtk {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(),
                           [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
    return out;
}

}  // namespace

Result<TlsAnchors> TlsAnchors::load(const std::filesystem::path& pem_file) {
    GError* raw_error = nullptr;
    GList* list = g_tls_certificate_list_new_from_file(pem_file.c_str(), &raw_error);
    GErrorPtr error(raw_error);
    if (error) return fail("cannot read the certificate " + pem_file.string() + ": " + error->message);
    TlsAnchors anchors;
    for (GList* item = list; item != nullptr; item = item->next) {
        anchors.certs_.push_back(adopt(static_cast<GTlsCertificate*>(item->data)));
    }
    g_list_free(list);
    if (anchors.certs_.empty()) return fail("no certificate in " + pem_file.string());
    return anchors;
}

void TlsAnchors::add_host(std::string host) {
    hosts_.insert(lower(host));
}

bool TlsAnchors::covers(std::string_view host) const {
    return hosts_.contains(lower(host));
}

bool TlsAnchors::trusts(GTlsCertificate* peer, std::string_view host) const {
    if (peer == nullptr || !covers(host)) return false;
    const std::string name = lower(host);
    GObjectPtr<GSocketConnectable> identity(g_network_address_new(name.c_str(), 0));
    for (const auto& anchor : certs_) {
        if (g_tls_certificate_is_same(peer, anchor.get())) return true;
        // GLib checks the signature against the anchor, the validity period
        // and the name; any flag means no.
        if (g_tls_certificate_verify(peer, identity.get(), anchor.get()) == 0) return true;
    }
    return false;
}

}  // namespace tamo::platform::gtk
