#pragma once
// Activation tokens on their way to the window: a later start's (through
// the hand-over), the first start's own, or the tray host's
// (ProvideXdgActivationToken). The next focus of a window uses the token
// kept last; a token is used once. UI thread only.
#include <gtk/gtk.h>

#include <string>
#include <utility>

namespace tamo::platform::gtk {

class ActivationTokens {
public:
    void keep(std::string token) { token_ = std::move(token); }
    bool empty() const { return token_.empty(); }
    std::string take() { return std::exchange(token_, std::string()); }

private:
    std::string token_;
};

// Gives `window`'s next focus request the token: on Wayland the display's
// startup id, which GDK sends with its xdg-activation request instead of
// asking the compositor for a token of its own (one that only a recent
// input event's serial makes valid, and a hand-over has none); on X11 the
// window's startup id, whose time the window manager compares with the
// user's last input.
void give_activation_token(GtkWindow* window, const std::string& token);

}  // namespace tamo::platform::gtk
