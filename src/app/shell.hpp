#pragma once
// What the shell's services and hooks share. `run` (run.cpp) creates the one
// Shell, registers the services and hooks referring to it, then fills the
// configuration and the OS side before any of them runs.
#include <memory>

#include "app/config.hpp"
#include "app/os.hpp"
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
    // Made by the single-instance service's init when the OS has a channel;
    // it takes `os.instance` over.
    std::unique_ptr<deeplink::SingleInstance> single_instance;
    update::UpdaterSettings updater;  // parsed when the updater service starts
};

}  // namespace tamo::app
