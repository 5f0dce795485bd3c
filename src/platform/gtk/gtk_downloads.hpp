#pragma once
// Files the page downloads (an attachment, a `download` link). Each asks
// where to go with the desktop's save dialog, which starts in the folder of
// the last download and confirms before replacing a file; a finished
// download is announced with a notification whose action shows the file in
// the file manager (org.freedesktop.FileManager1.ShowItems, else the folder
// opens with its default program).
//
// For the end-to-end tests only (compiled into builds that trust a test
// certificate, and nowhere else), TAMO_TEST_ONLY_DOWNLOAD_DIR names a folder
// that takes the place of the dialog: downloads go there under the
// suggested name, made unique, never replacing a file.
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/gtk/gtk_gobject_ptr.hpp"

namespace tamo::platform::gtk {

class GtkDownloads {
public:
    // Watches every download of `context` (which must outlive this object).
    explicit GtkDownloads(WebKitWebContext* context);
    ~GtkDownloads();
    GtkDownloads(const GtkDownloads&) = delete;
    GtkDownloads& operator=(const GtkDownloads&) = delete;

private:
    static void on_started(WebKitWebContext* context, WebKitDownload* download, gpointer self);
    static gboolean on_decide(WebKitDownload* download, gchar* suggested, gpointer self);
    // The destination, once known; an empty path cancels the download.
    void destine(WebKitDownload* download, const std::string& path, bool replace);
    static void on_finished(WebKitDownload* download, gpointer self);
    static void on_failed(WebKitDownload* download, GError* error, gpointer self);
    static void on_action(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* params, gpointer self);
    static void on_capabilities(GObject* bus, GAsyncResult* result, gpointer data);
    static void on_notified(GObject* bus, GAsyncResult* result, gpointer data);

    void announce(const std::string& path);
    void notify(const std::string& path);
    void show_in_folder(const std::string& path);

    WebKitWebContext* context_;
    std::string last_folder_;          // while the process runs
    GObjectPtr<GDBusConnection> bus_;  // null without a session bus
    guint action_subscription_ = 0;
    std::map<guint32, std::string> shown_;  // notification id -> the file it announces
    std::optional<bool> body_markup_;       // whether the server reads markup in bodies, once asked
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tamo::platform::gtk
