/*
 * Puts a web view and a find bar into one overlay widget and turns keys into find, reload and
 * print calls on the engine. create() connects the handlers with the bare object pointer as their
 * data, so the destructor disconnects them before the object goes. The entry holds the wanted text
 * and the view's find controller runs the search; on_search_changed and step hand the text from
 * one to the other. The controller's answers come back as signals, which only switch the entry's
 * error style.
 */
#include "platform/gtk/gtk_page_keys.hpp"

#include <string>

#include "framework/firewall.hpp"

namespace tamo::platform::gtk {
namespace {

// Shared by both places that start a search, so typing and Enter match alike. Wrapping takes a
// step past the last match to the first.
constexpr guint kFindOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

GtkPageKeys* self_of(gpointer data) {
    return static_cast<GtkPageKeys*>(data);
}

// Caps Lock and Num Lock are masked out, the rest must match exactly: Ctrl+F with Num Lock on
// leaves just GDK_CONTROL_MASK and passes, Ctrl+Shift+F leaves two bits and does not.
bool only(const GdkEventKey* event, GdkModifierType modifiers) {
    const guint held = event->state & static_cast<guint>(gtk_accelerator_get_default_mod_mask());
    return held == static_cast<guint>(modifiers);
}

}  // namespace

std::unique_ptr<GtkPageKeys> GtkPageKeys::create(WebKitWebView* view) {
    std::unique_ptr<GtkPageKeys> self(new GtkPageKeys(view));
    self->overlay_ = gtk_overlay_new();
    // A new widget's reference is floating; sinking it makes it ours, and the destructor gives it
    // back.
    g_object_ref_sink(self->overlay_);
    gtk_container_add(GTK_CONTAINER(self->overlay_), GTK_WIDGET(view));

    // A small bar at the top right, over the page.
    // Our own reference: the window's destruction destroys the find bar
    // before this object goes, and its handlers are disconnected from an
    // entry that must still exist then.
    self->entry_ = GTK_WIDGET(g_object_ref_sink(gtk_search_entry_new()));
    gtk_entry_set_width_chars(GTK_ENTRY(self->entry_), 24);
    gtk_entry_set_placeholder_text(GTK_ENTRY(self->entry_), "Найти на странице");
    self->bar_ = gtk_frame_new(nullptr);
    gtk_container_add(GTK_CONTAINER(self->bar_), self->entry_);
    gtk_widget_set_halign(self->bar_, GTK_ALIGN_END);
    gtk_widget_set_valign(self->bar_, GTK_ALIGN_START);
    gtk_widget_set_margin_top(self->bar_, 8);
    gtk_widget_set_margin_end(self->bar_, 16);
    gtk_widget_show(self->entry_);
    // A show_all on the window would otherwise open the bar. It also skips the bar's children,
    // hence the entry is shown by hand above.
    gtk_widget_set_no_show_all(self->bar_, TRUE);
    gtk_overlay_add_overlay(GTK_OVERLAY(self->overlay_), self->bar_);
    gtk_widget_show(self->overlay_);

    // After the view's own handler: that one sends the key to the page and
    // stops it; the engine hands it back here when the page left it alone.
    g_signal_connect_after(view, "key-press-event", G_CALLBACK(&GtkPageKeys::on_view_key), self.get());
    self->paste_ = GtkImagePaste::attach(view);
    g_signal_connect(self->entry_, "key-press-event", G_CALLBACK(&GtkPageKeys::on_entry_key), self.get());
    g_signal_connect(self->entry_, "search-changed", G_CALLBACK(&GtkPageKeys::on_search_changed), self.get());
    WebKitFindController* finder = webkit_web_view_get_find_controller(view);
    g_signal_connect(finder, "found-text", G_CALLBACK(&GtkPageKeys::on_found), self.get());
    g_signal_connect(finder, "failed-to-find-text", G_CALLBACK(&GtkPageKeys::on_not_found), self.get());
    return self;
}

// view_ is still valid here: paste_ holds a reference on the view, and members are destroyed only
// after this body has run.
GtkPageKeys::~GtkPageKeys() {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_find_controller(view_), this);
    g_signal_handlers_disconnect_by_data(entry_, this);
    g_object_unref(entry_);
    g_object_unref(overlay_);
}

gboolean GtkPageKeys::on_view_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    return fw::firewall("page key", gboolean{FALSE}, [&]() -> gboolean {
        auto* self = self_of(data);
        // Shift or Caps Lock turns g into G; lowering it lets one comparison serve both.
        const guint key = gdk_keyval_to_lower(event->keyval);
        if (only(event, GDK_CONTROL_MASK) && key == GDK_KEY_f) {
            self->open_find();
        } else if ((only(event, GDK_CONTROL_MASK) && key == GDK_KEY_r) ||
                   (only(event, GdkModifierType{}) && key == GDK_KEY_F5)) {
            webkit_web_view_reload(self->view_);
        } else if (only(event, GDK_CONTROL_MASK) && key == GDK_KEY_p) {
            self->print();
        } else if (only(event, GDK_CONTROL_MASK) && key == GDK_KEY_g && gtk_widget_get_visible(self->bar_)) {
            self->step(false);
        } else if (only(event, static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK)) &&
                   key == GDK_KEY_g && gtk_widget_get_visible(self->bar_)) {
            self->step(true);
        } else if (only(event, GdkModifierType{}) && key == GDK_KEY_Escape &&
                   gtk_widget_get_visible(self->bar_)) {
            self->close_find();
        } else {
            // Ctrl+G and Esc end up here too while the bar is hidden, and the event travels on.
            return FALSE;
        }
        return TRUE;
    });
}

gboolean GtkPageKeys::on_entry_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    return fw::firewall("find bar key", gboolean{FALSE}, [&]() -> gboolean {
        auto* self = self_of(data);
        switch (event->keyval) {
            case GDK_KEY_Escape:
                self->close_find();
                return TRUE;
            case GDK_KEY_Return:
            case GDK_KEY_KP_Enter:
            case GDK_KEY_ISO_Enter:
                self->step((event->state & GDK_SHIFT_MASK) != 0);
                return TRUE;
            default:
                return FALSE;
        }
    });
}

void GtkPageKeys::on_search_changed(GtkSearchEntry* entry, gpointer data) {
    fw::firewall("find text", [&] {
        auto* self = self_of(data);
        WebKitFindController* finder = webkit_web_view_get_find_controller(self->view_);
        const gchar* text = gtk_entry_get_text(GTK_ENTRY(entry));
        if (text == nullptr || *text == '\0') {
            // No search is started for empty text, so no found-text will come to clear the error
            // style; it is cleared here.
            webkit_find_controller_search_finish(finder);
            gtk_style_context_remove_class(gtk_widget_get_style_context(self->entry_), GTK_STYLE_CLASS_ERROR);
            return;
        }
        webkit_find_controller_search(finder, text, kFindOptions, G_MAXUINT);
    });
}

void GtkPageKeys::on_found(WebKitFindController*, guint, gpointer data) {
    auto* self = self_of(data);
    gtk_style_context_remove_class(gtk_widget_get_style_context(self->entry_), GTK_STYLE_CLASS_ERROR);
}

void GtkPageKeys::on_not_found(WebKitFindController*, gpointer data) {
    auto* self = self_of(data);
    gtk_style_context_add_class(gtk_widget_get_style_context(self->entry_), GTK_STYLE_CLASS_ERROR);
}

void GtkPageKeys::open_find() {
    gtk_widget_show(bar_);
    gtk_widget_grab_focus(entry_);
    // Typing replaces what was looked for last; Enter looks again.
    gtk_editable_select_region(GTK_EDITABLE(entry_), 0, -1);
}

// The entry keeps its text for the next open_find. Focus goes back to the view, or further keys
// would not reach the page.
void GtkPageKeys::close_find() {
    webkit_find_controller_search_finish(webkit_web_view_get_find_controller(view_));
    gtk_widget_hide(bar_);
    gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void GtkPageKeys::step(bool backwards) {
    WebKitFindController* finder = webkit_web_view_get_find_controller(view_);
    const gchar* text = gtk_entry_get_text(GTK_ENTRY(entry_));
    if (text == nullptr || *text == '\0') return;
    // A search the engine has not started (the text was set while closed).
    const gchar* current = webkit_find_controller_get_search_text(finder);
    // Compared by content, as the two strings are separate buffers. With "cat" searched and "cats"
    // in the entry, this starts a search for "cats" and returns; the next Enter steps from there.
    // search-changed comes a moment after the last edit, so a quick Enter can get here first.
    if (current == nullptr || std::string(current) != text) {
        webkit_find_controller_search(finder, text, kFindOptions, G_MAXUINT);
        return;
    }
    if (backwards) {
        webkit_find_controller_search_previous(finder);
    } else {
        webkit_find_controller_search_next(finder);
    }
}

void GtkPageKeys::print() {
    WebKitPrintOperation* operation = webkit_print_operation_new(view_);
    // The topmost ancestor is not a window while the view is outside one; the dialog then gets no
    // parent.
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view_));
    (void)webkit_print_operation_run_dialog(operation, GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr);
    g_object_unref(operation);
}

}  // namespace tamo::platform::gtk
