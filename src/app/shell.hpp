#pragma once
// What the shell's services and hooks share. `run` (run.cpp) creates the one
// Shell, registers the services and hooks referring to it, then fills the
// configuration and the OS side before any of them runs.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/config.hpp"
#include "app/os.hpp"
#include "app/rate_limit.hpp"
#include "deeplink/deep_link_state.hpp"
#include "deeplink/single_instance.hpp"
#include "update/settings.hpp"

namespace tamo::app {

struct Shell {
    Config config;
    Os os;
    // Made by the deep-link service's init from this start's command line;
    // a later start's hand-over applies its arguments to it.
    std::unique_ptr<deeplink::DeepLinkState> deep_links;
    // Made by the single-instance claim when the OS has a channel; it takes
    // `os.instance` over.
    std::unique_ptr<deeplink::SingleInstance> single_instance;
    // Where hand-overs go once the single-instance service has started;
    // earlier ones wait in the list (both used on the UI thread only).
    std::function<void(const deeplink::Handover& handover)> handover_to;
    std::vector<deeplink::Handover> waiting_handovers;
    // Set by the single-instance service; the setup hook calls it once the
    // window and its web view are ready: from then on hand-overs go through
    // handover_to, the waiting ones first.
    std::function<void()> open_handovers;
    update::UpdaterSettings updater;  // parsed when the updater service starts
    // The page's way out to the user's browser (navigation.cpp): a few
    // addresses a second, however many it asks for.
    RateLimit browser_launches{3, std::chrono::seconds(1)};
};

}  // namespace tamo::app
