#pragma once
// Ownership of GLib and GTK objects. A GObjectPtr holds one reference; a
// WidgetRef owns a widget outright: it sinks the floating reference on
// taking it and destroys the widget before dropping its reference.
#include <gtk/gtk.h>

#include <memory>
#include <utility>

namespace tamo::platform::gtk {

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object != nullptr) g_object_unref(object);
    }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns ("transfer full").
template <class T>
GObjectPtr<T> adopt(T* object) {
    return GObjectPtr<T>(object);
}

// Adds a reference of its own ("transfer none").
template <class T>
GObjectPtr<T> retain(T* object) {
    if (object != nullptr) g_object_ref(object);
    return GObjectPtr<T>(object);
}

struct GFreeDeleter {
    void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GErrorDeleter {
    void operator()(GError* e) const {
        if (e != nullptr) g_error_free(e);
    }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GBytesDeleter {
    void operator()(GBytes* b) const {
        if (b != nullptr) g_bytes_unref(b);
    }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

class WidgetRef {
public:
    WidgetRef() = default;
    explicit WidgetRef(GtkWidget* widget) : widget_(widget) {
        if (widget_ != nullptr) g_object_ref_sink(widget_);
    }
    ~WidgetRef() { reset(); }
    WidgetRef(WidgetRef&& other) noexcept : widget_(std::exchange(other.widget_, nullptr)) {}
    WidgetRef& operator=(WidgetRef&& other) noexcept {
        if (this != &other) {
            reset();
            widget_ = std::exchange(other.widget_, nullptr);
        }
        return *this;
    }
    WidgetRef(const WidgetRef&) = delete;
    WidgetRef& operator=(const WidgetRef&) = delete;

    GtkWidget* get() const { return widget_; }
    explicit operator bool() const { return widget_ != nullptr; }

    void reset() {
        if (widget_ == nullptr) return;
        GtkWidget* w = std::exchange(widget_, nullptr);
        gtk_widget_destroy(w);
        g_object_unref(w);
    }

private:
    GtkWidget* widget_ = nullptr;
};

}  // namespace tamo::platform::gtk
