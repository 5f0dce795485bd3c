#pragma once
// The system's word that the network is (back) up: GNetworkMonitor
// (NetworkManager's state where it runs, the kernel's routes otherwise).
// Both its "network-changed" and the change of its "network-available"
// property count: GLib's NetworkManager monitor before 2.77 (Debian 12's)
// only notifies the property. A change while available counts too: another
// network may reach what the last one did not.
#include <gio/gio.h>

#include <functional>
#include <memory>

#include "base/result.hpp"

namespace tamo::platform::gtk {

class GtkNetworkWatch {
public:
    // UI thread; `on_up` runs there, from the monitor's signal.
    static Result<std::unique_ptr<GtkNetworkWatch>> create(std::function<void()> on_up);
    ~GtkNetworkWatch();
    GtkNetworkWatch(const GtkNetworkWatch&) = delete;
    GtkNetworkWatch& operator=(const GtkNetworkWatch&) = delete;

private:
    explicit GtkNetworkWatch(std::function<void()> on_up) : on_up_(std::move(on_up)) {}
    static void on_changed(GNetworkMonitor* monitor, gboolean available, gpointer self);
    static void on_available(GObject* monitor, GParamSpec* pspec, gpointer self);

    std::function<void()> on_up_;
    GNetworkMonitor* monitor_ = nullptr;  // the process's default one, referenced
    gulong changed_ = 0;
    gulong available_ = 0;
};

}  // namespace tamo::platform::gtk
