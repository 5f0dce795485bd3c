#include "platform/gtk/gtk_ui_link.hpp"

#include "framework/firewall.hpp"

namespace tamo::platform::gtk {

std::shared_ptr<GtkUiLink> GtkUiLink::create() {
    return std::shared_ptr<GtkUiLink>(new GtkUiLink());
}

GtkUiLink::GtkUiLink() : ui_thread_(std::this_thread::get_id()), queue_([this] { return wake(); }) {}

GtkUiLink::~GtkUiLink() {
    close();
}

bool GtkUiLink::wake() {
    // The idle source keeps the link alive until it has run or been removed,
    // so a post from a worker can never wake a link that is gone.
    auto self = weak_from_this().lock();
    if (!self) return false;
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    auto* hold = new std::shared_ptr<GtkUiLink>(std::move(self));
    idle_source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &GtkUiLink::on_idle, hold, &GtkUiLink::release_idle);
    return idle_source_ != 0;
}

gboolean GtkUiLink::on_idle(gpointer data) {
    fw::firewall("UI queue", [data] {
        auto& link = **static_cast<std::shared_ptr<GtkUiLink>*>(data);
        {
            std::lock_guard lock(link.mutex_);
            link.idle_source_ = 0;
        }
        link.queue_.run_pending();
    });
    return G_SOURCE_REMOVE;
}

void GtkUiLink::release_idle(gpointer data) {
    delete static_cast<std::shared_ptr<GtkUiLink>*>(data);
}

Status GtkUiLink::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return fail("the event loop has ended");
    }
    return queue_.post(std::move(task));
}

Status GtkUiLink::run_or_post(std::function<void()> task) {
    if (!on_ui_thread()) return post(std::move(task));
    task();
    return {};
}

void GtkUiLink::close() {
    guint source = 0;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        closed_ = true;
        source = idle_source_;
        idle_source_ = 0;
    }
    queue_.close();
    // Removing the source drops the reference it holds; never from inside
    // the destructor's own last reference, which wake() cannot have made.
    if (source != 0) g_source_remove(source);
}

}  // namespace tamo::platform::gtk
