#pragma once
// The way to the UI thread: the framework's queue, woken by one GLib idle
// source per batch on the default main context. Shared by everything that
// may have to come back to the UI thread after the platform has gone (a
// pending IPC answer held by a worker task): once closed, posts fail and
// nothing touches GTK any more.
#include <glib.h>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "base/result.hpp"
#include "framework/ui_queue.hpp"

namespace tamo::platform::gtk {

class GtkUiLink : public std::enable_shared_from_this<GtkUiLink> {
public:
    // Call on the UI thread: it becomes the thread that runs the queue.
    static std::shared_ptr<GtkUiLink> create();
    ~GtkUiLink();
    GtkUiLink(const GtkUiLink&) = delete;
    GtkUiLink& operator=(const GtkUiLink&) = delete;

    bool on_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }

    // Any thread. Fails when the link is closed or the loop cannot be woken.
    Status post(std::function<void()> task);

    // Runs `task` at once on the UI thread, posts it from any other.
    Status run_or_post(std::function<void()> task);

    // UI thread: runs what is queued so far (the idle source does this too).
    std::size_t run_pending() { return queue_.run_pending(); }

    // No more posts; a pending wake-up is withdrawn.
    void close();

private:
    GtkUiLink();
    bool wake();
    static gboolean on_idle(gpointer data);
    static void release_idle(gpointer data);

    std::thread::id ui_thread_;
    fw::UiQueue queue_;
    std::mutex mutex_;
    bool closed_ = false;
    guint idle_source_ = 0;
};

}  // namespace tamo::platform::gtk
