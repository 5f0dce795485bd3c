#include "app/deep_link_navigation.hpp"

#include "app/bench_mark.hpp"
#include "app/config.hpp"
#include "app/main_window.hpp"
#include "deeplink/deep_link_state.hpp"
#include "deeplink/mapping.hpp"

namespace tamo::app {

void navigate_to_deep_link(const fw::AppHandle& app, const Url& incoming, const ServiceOrigin& service) {
    auto page = deeplink::page_address(incoming, service);
    if (!page) return;
    if (!app.has_window(kMainLabel)) return;
    show_main_window(app);
    (void)app.navigate(kMainLabel, *page);
    bench_mark("navigate");
}

void navigate_on_new_url_event(const fw::AppHandle& app, std::string_view payload,
                               const ServiceOrigin& service) {
    auto urls = deeplink::decode_new_url_payload(payload);
    if (!urls) return;
    for (const Url& url : *urls) navigate_to_deep_link(app, url, service);
}

}  // namespace tamo::app
