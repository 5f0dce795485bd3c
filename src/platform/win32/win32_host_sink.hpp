#pragma once
// Where the Win32 pieces report what happens: the application's
// PlatformHost, which may not be set (yet). UI thread only.
#include "framework/platform.hpp"

namespace tamo::platform::win32 {

class HostSink {
public:
    void set(fw::PlatformHost* host) { host_ = host; }
    fw::PlatformHost* get() const { return host_; }

private:
    fw::PlatformHost* host_ = nullptr;
};

}  // namespace tamo::platform::win32
