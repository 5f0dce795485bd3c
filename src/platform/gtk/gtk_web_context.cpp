#include "platform/gtk/gtk_web_context.hpp"

#include <string_view>

#include "framework/names.hpp"
#include "platform/gtk/gtk_ipc_scheme.hpp"
#include "platform/gtk/gtk_small_files.hpp"
#include "platform/gtk/gtk_spelling.hpp"

namespace tamo::platform::gtk {
namespace {

// The web process's memory budget. Past a third of it the engine drops
// caches it can rebuild, past half it also collects harder; it never ends
// the page (no kill threshold). The default budget is the machine's memory
// (up to 3 GiB), so a page that runs for weeks holds on to far more than it
// uses. Only how much memory is kept changes, nothing the page sees.
constexpr guint kWebProcessMemoryLimitMiB = 512;

// The context with the memory budget, where the engine takes one (the
// construct-only "memory-pressure-settings", WebKitGTK 2.34 on).
GObject* new_context(WebKitWebsiteDataManager* manager) {
    auto* klass = static_cast<GObjectClass*>(g_type_class_ref(WEBKIT_TYPE_WEB_CONTEXT));
    const bool takes_budget = g_object_class_find_property(klass, "memory-pressure-settings") != nullptr;
    g_type_class_unref(klass);
    if (!takes_budget) return G_OBJECT(webkit_web_context_new_with_website_data_manager(manager));
    WebKitMemoryPressureSettings* budget = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(budget, kWebProcessMemoryLimitMiB);
    GObject* context = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                             "memory-pressure-settings", budget, nullptr));
    webkit_memory_pressure_settings_free(budget);
    return context;
}

}  // namespace

Result<std::unique_ptr<GtkWebContext>> GtkWebContext::create(const std::filesystem::path& profile_dir,
                                                             std::unique_ptr<TlsAnchors> anchors,
                                                             std::shared_ptr<GtkUiLink> ui) {
    const auto data_dir = profile_dir / "webkit";
    const auto cache_dir = profile_dir / "cache";
    for (const auto& dir : {profile_dir, data_dir, cache_dir}) {
        if (auto st = make_dirs(dir); !st) return std::unexpected(st.error());
    }

    auto manager = adopt(webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                         "base-cache-directory", cache_dir.c_str(), nullptr));
    if (!manager) return fail("cannot create the web profile in " + profile_dir.string());
    // Cookies live in memory only unless given a file; the service's login
    // must survive a restart like the rest of its storage.
    const auto cookies = data_dir / "cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    // TLS failures stay failures; only the development anchor below makes
    // exceptions, per certificate and host.
    webkit_website_data_manager_set_tls_errors_policy(manager.get(), WEBKIT_TLS_ERRORS_POLICY_FAIL);

    std::unique_ptr<GtkWebContext> self(new GtkWebContext());
    self->context_ = adopt(WEBKIT_WEB_CONTEXT(new_context(manager.get())));
    if (!self->context_) return fail("cannot create the web engine's context");
    // The cache model stays the engine's default (web browser). The
    // document-viewer model turns the HTTP disk cache off, so every start
    // would fetch the whole page again; with the document-browser model the
    // second of two attachment downloads from the page never started.

    // Pages run in web processes that see only what the engine lets into
    // their bubblewrap namespace, not the user's files or session bus. It
    // must be set before the first web process starts.
    webkit_web_context_set_sandbox_enabled(self->context_.get(), TRUE);
    enable_spelling(self->context_.get());

    const std::string scheme(fw::names::kIpcScheme);
    register_ipc_scheme(self->context_.get(), scheme, std::move(ui));
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(self->context_.get());
    // Secure: the service's https page may call it without a mixed-content
    // block. CORS-enabled: fetch() may use it, under the CORS answers of the
    // IPC protocol.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

    self->downloads_ = std::make_unique<GtkDownloads>(self->context_.get());
    self->anchors_ = std::move(anchors);
    return self;
}

void GtkWebContext::trust_host(const std::string& host) {
    if (!anchors_ || host.empty() || anchors_->covers(host)) return;
    anchors_->add_host(host);
    // A self-signed test certificate is its own anchor: allowing it up front
    // spares the first load its failure and reload.
    for (const auto& cert : anchors_->certificates()) {
        webkit_web_context_allow_tls_certificate_for_host(context_.get(), cert.get(), host.c_str());
        allowed_.push_back(Allowance{host, retain(cert.get())});
    }
}

bool GtkWebContext::allow_by_anchor(GTlsCertificate* peer, const std::string& host) {
    if (!anchors_ || peer == nullptr) return false;
    if (!anchors_->trusts(peer, host)) return false;
    for (auto& given : allowed_) {
        if (given.host != host || !g_tls_certificate_is_same(given.certificate.get(), peer)) continue;
        if (!given.proven) return false;
        // Forgotten by a new network process: given again, and proven again
        // before the next time.
        given.proven = false;
        webkit_web_context_allow_tls_certificate_for_host(context_.get(), peer, host.c_str());
        return true;
    }
    webkit_web_context_allow_tls_certificate_for_host(context_.get(), peer, host.c_str());
    allowed_.push_back(Allowance{host, retain(peer)});
    return true;
}

void GtkWebContext::page_loaded(const std::string& host) {
    for (auto& given : allowed_) {
        if (given.host == host) given.proven = true;
    }
}

}  // namespace tamo::platform::gtk
