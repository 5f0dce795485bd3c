#pragma once
// Pasting an image into the page. The engine (WebKitGTK 2.50 on X11)
// pastes an image from the clipboard into an editable element itself, but
// its paste event carries no file for it, so a page that takes pasted
// screenshots or copied pictures as attachments gets nothing. Whenever the
// clipboard holds an image (alone, or with the markup and text that
// "Copy Image" and office programs put beside it), Ctrl+V and Shift+Insert
// give the page a paste event whose data holds the image as a file
// (image.png) and the markup and text as they are, the way the other
// target's runtime gives them. The event goes to the focused element of
// the focused frame; when nobody takes it (no preventDefault), the engine
// pastes as it would have.
//
// A focused frame of another origin is out of a script's reach: there the
// engine pastes by itself (markup and text, no file) rather than the image
// going to a document that does not have the focus.
#include <webkit2/webkit2.h>

#include <memory>

namespace tamo::platform::gtk {

class GtkImagePaste {
public:
    // Listens to `view`'s paste keys until destroyed; holds a reference on
    // the view meanwhile.
    static std::unique_ptr<GtkImagePaste> attach(WebKitWebView* view);
    ~GtkImagePaste();
    GtkImagePaste(const GtkImagePaste&) = delete;
    GtkImagePaste& operator=(const GtkImagePaste&) = delete;

private:
    struct Request;
    explicit GtkImagePaste(WebKitWebView* view);
    static gboolean on_key(GtkWidget* widget, GdkEventKey* event, gpointer self);
    static void on_image(GtkClipboard* clipboard, GtkSelectionData* data, gpointer request);
    static void on_markup(GtkClipboard* clipboard, GtkSelectionData* data, gpointer request);
    static void on_text(GtkClipboard* clipboard, const gchar* text, gpointer request);
    static void on_dispatched(GObject* view, GAsyncResult* result, gpointer request);

    void engine_paste();

    WebKitWebView* view_;                                         // referenced
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for the clipboard's answers
};

}  // namespace tamo::platform::gtk
