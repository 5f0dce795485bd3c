#pragma once
// Where the GTK pieces report what happens: the application's PlatformHost,
// which may not be set (yet). UI thread only.
#include "framework/platform.hpp"

namespace tamo::platform::gtk {

class HostSink {
public:
    void set(fw::PlatformHost* host) { host_ = host; }
    fw::PlatformHost* get() const { return host_; }

private:
    fw::PlatformHost* host_ = nullptr;
};

}  // namespace tamo::platform::gtk
