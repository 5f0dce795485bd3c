#include "platform/gtk/gtk_paste.hpp"

#include <cstring>
#include <string>

#include "framework/firewall.hpp"

namespace tamo::platform::gtk {
namespace {

// The shell's own script world: the page's globals (a replaced
// DataTransfer, say) cannot change what this script does, and the event it
// dispatches still reaches the page's listeners.
constexpr const char* kWorld = "tamo-paste";

// Runs with `png` (base64), `markup` and `text` ("" when the clipboard has
// none). Walks down from the top document's focused element through the
// frames it may reach; builds the event with the constructors of the
// document it goes to, so that the page's own checks (instanceof File)
// hold there.
constexpr const char* kPasteEvent = R"JS(
let doc = document;
let target = doc.activeElement;
while (target && (target.localName === 'iframe' || target.localName === 'frame')) {
  let inner = null;
  try { inner = target.contentDocument; } catch (e) { inner = null; }
  if (!inner) return true;
  doc = inner;
  target = doc.activeElement;
}
target = target || doc.body || doc.documentElement;
const view = doc.defaultView;
const bytes = view.Uint8Array.from(view.atob(png), function (c) { return c.charCodeAt(0); });
const transfer = new view.DataTransfer();
if (markup !== '') transfer.setData('text/html', markup);
if (text !== '') transfer.setData('text/plain', text);
transfer.items.add(new view.File([bytes], 'image.png', { type: 'image/png' }));
return target.dispatchEvent(new view.ClipboardEvent('paste',
    { clipboardData: transfer, bubbles: true, cancelable: true, composed: true }));
)JS";

bool only(const GdkEventKey* event, GdkModifierType modifiers) {
    const guint held = event->state & static_cast<guint>(gtk_accelerator_get_default_mod_mask());
    return held == static_cast<guint>(modifiers);
}

// Text for the page from clipboard bytes: programs write markup in UTF-8,
// some (browsers among them) in UTF-16 with a byte-order mark. Anything
// that is not valid afterwards is replaced, not dropped.
std::string as_utf8(const guchar* data, gint length) {
    if (data == nullptr || length <= 0) return {};
    const auto* bytes = reinterpret_cast<const gchar*>(data);
    gchar* converted = nullptr;
    if (length >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
        converted = g_convert(bytes, length, "UTF-8", "UTF-16", nullptr, nullptr, nullptr);
    }
    gchar* valid = converted != nullptr ? g_utf8_make_valid(converted, -1) : g_utf8_make_valid(bytes, length);
    std::string text = valid;
    g_free(valid);
    g_free(converted);
    // The byte-order mark converted, and the terminating NUL some add.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

}  // namespace

// One paste, from the key to the page's answer.
struct GtkImagePaste::Request {
    GtkImagePaste* self;
    std::weak_ptr<bool> alive;
    GtkClipboard* clipboard = nullptr;
    std::string png_base64;
    std::string markup;
};

GtkImagePaste::GtkImagePaste(WebKitWebView* view) : view_(WEBKIT_WEB_VIEW(g_object_ref(view))) {}

std::unique_ptr<GtkImagePaste> GtkImagePaste::attach(WebKitWebView* view) {
    std::unique_ptr<GtkImagePaste> self(new GtkImagePaste(view));
    // Before the view's own handler: the engine would paste at once.
    g_signal_connect(view, "key-press-event", G_CALLBACK(&GtkImagePaste::on_key), self.get());
    return self;
}

GtkImagePaste::~GtkImagePaste() {
    *alive_ = false;
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_unref(view_);
}

void GtkImagePaste::engine_paste() {
    webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_PASTE);
}

gboolean GtkImagePaste::on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    return fw::firewall("paste key", gboolean{FALSE}, [&]() -> gboolean {
        auto* self = static_cast<GtkImagePaste*>(data);
        const guint key = gdk_keyval_to_lower(event->keyval);
        const bool paste =
            (only(event, GDK_CONTROL_MASK) && key == GDK_KEY_v) ||
            (only(event, GDK_SHIFT_MASK) && (key == GDK_KEY_Insert || key == GDK_KEY_KP_Insert));
        if (!paste) return FALSE;
        GtkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(self->view_), GDK_SELECTION_CLIPBOARD);
        // No image: the engine's paste gives the page everything there is.
        if (!gtk_clipboard_wait_is_image_available(clipboard)) return FALSE;
        gtk_clipboard_request_contents(clipboard, gdk_atom_intern_static_string("image/png"),
                                       &GtkImagePaste::on_image,
                                       new Request{self, self->alive_, clipboard, {}, {}});
        return TRUE;
    });
}

void GtkImagePaste::on_image(GtkClipboard*, GtkSelectionData* data, gpointer request_data) {
    std::unique_ptr<Request> request(static_cast<Request*>(request_data));
    fw::firewall("pasted image", [&] {
        if (request->alive.expired()) return;
        gint length = 0;
        const guchar* png =
            data != nullptr ? gtk_selection_data_get_data_with_length(data, &length) : nullptr;
        if (png == nullptr || length <= 0) {
            request->self->engine_paste();
            return;
        }
        gchar* base64 = g_base64_encode(png, static_cast<gsize>(length));
        request->png_base64 = base64;
        g_free(base64);
        GtkClipboard* clipboard = request->clipboard;
        gtk_clipboard_request_contents(clipboard, gdk_atom_intern_static_string("text/html"),
                                       &GtkImagePaste::on_markup, request.release());
    });
}

void GtkImagePaste::on_markup(GtkClipboard*, GtkSelectionData* data, gpointer request_data) {
    std::unique_ptr<Request> request(static_cast<Request*>(request_data));
    fw::firewall("pasted markup", [&] {
        if (request->alive.expired()) return;
        gint length = 0;
        const guchar* markup =
            data != nullptr ? gtk_selection_data_get_data_with_length(data, &length) : nullptr;
        request->markup = as_utf8(markup, length);
        GtkClipboard* clipboard = request->clipboard;
        gtk_clipboard_request_text(clipboard, &GtkImagePaste::on_text, request.release());
    });
}

void GtkImagePaste::on_text(GtkClipboard*, const gchar* text, gpointer request_data) {
    std::unique_ptr<Request> request(static_cast<Request*>(request_data));
    fw::firewall("pasted text", [&] {
        if (request->alive.expired()) return;
        GtkImagePaste* self = request->self;
        const std::string plain = text != nullptr ? as_utf8(reinterpret_cast<const guchar*>(text),
                                                            static_cast<gint>(std::strlen(text)))
                                                  : std::string();
        GVariantBuilder arguments;
        g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&arguments, "{sv}", "png", g_variant_new_string(request->png_base64.c_str()));
        g_variant_builder_add(&arguments, "{sv}", "markup", g_variant_new_string(request->markup.c_str()));
        g_variant_builder_add(&arguments, "{sv}", "text", g_variant_new_string(plain.c_str()));
        webkit_web_view_call_async_javascript_function(
            self->view_, kPasteEvent, -1, g_variant_builder_end(&arguments), kWorld, nullptr, nullptr,
            &GtkImagePaste::on_dispatched, new Request{self, self->alive_, nullptr, {}, {}});
    });
}

void GtkImagePaste::on_dispatched(GObject* view, GAsyncResult* result, gpointer request_data) {
    std::unique_ptr<Request> request(static_cast<Request*>(request_data));
    fw::firewall("pasted image answer", [&] {
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
        // The page took the image (preventDefault): nothing more.
        const bool left_to_engine =
            value == nullptr || !jsc_value_is_boolean(value) || jsc_value_to_boolean(value);
        if (value != nullptr) g_object_unref(value);
        if (error != nullptr) g_error_free(error);
        if (left_to_engine && !request->alive.expired()) request->self->engine_paste();
    });
}

}  // namespace tamo::platform::gtk
