#pragma once
// The keys a web view's runtime answers by itself on the other target, here
// too: Ctrl+F opens a find bar over the page (Enter and Shift+Enter go to
// the next and previous match, Esc closes it), Ctrl+R and F5 reload, Ctrl+P
// prints with the engine's print dialog. The page hears each key first; only
// a key it left alone (no preventDefault) gets here, as the engine hands
// unhandled keys back to the widget.
//
// Pasting an image: gtk_paste.hpp.
#include <webkit2/webkit2.h>

#include <memory>

#include "platform/gtk/gtk_paste.hpp"

namespace tamo::platform::gtk {

class GtkPageKeys {
public:
    // An overlay holding `view` and the (hidden) find bar; the window holds
    // widget() in the view's place.
    static std::unique_ptr<GtkPageKeys> create(WebKitWebView* view);
    ~GtkPageKeys();
    GtkPageKeys(const GtkPageKeys&) = delete;
    GtkPageKeys& operator=(const GtkPageKeys&) = delete;

    GtkWidget* widget() const { return overlay_; }

private:
    explicit GtkPageKeys(WebKitWebView* view) : view_(view) {}
    static gboolean on_view_key(GtkWidget* widget, GdkEventKey* event, gpointer self);
    static gboolean on_entry_key(GtkWidget* widget, GdkEventKey* event, gpointer self);
    static void on_search_changed(GtkSearchEntry* entry, gpointer self);
    static void on_found(WebKitFindController* finder, guint matches, gpointer self);
    static void on_not_found(WebKitFindController* finder, gpointer self);

    void open_find();
    void close_find();
    void step(bool backwards);
    void print();

    WebKitWebView* view_;           // kept alive by the overlay
    GtkWidget* overlay_ = nullptr;  // referenced while this object lives
    GtkWidget* bar_ = nullptr;
    GtkWidget* entry_ = nullptr;  // referenced while this object lives
    std::unique_ptr<GtkImagePaste> paste_;
};

}  // namespace tamo::platform::gtk
