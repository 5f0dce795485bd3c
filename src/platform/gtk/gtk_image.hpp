#pragma once
// The framework's RGBA images as GdkPixbufs and PNG files (window icon, the
// tray icon's file for the status notifier host).
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "framework/platform.hpp"
#include "platform/gtk/gtk_gobject_ptr.hpp"

namespace tamo::platform::gtk {

// Fails unless the size is between 1 and 4096 on each side and the pixel
// data holds exactly width * height * 4 bytes.
Result<GObjectPtr<GdkPixbuf>> pixbuf_from_image(const fw::Image& image);

Result<std::string> encode_png(const fw::Image& image);

// Writes the image as PNG into `dir` (created when missing) under a name
// made of `stem` and a digest of the pixels, so a changed image gets a new
// name that no host has cached. Returns the file's path.
Result<std::filesystem::path> write_png_file(const fw::Image& image, const std::filesystem::path& dir,
                                             const std::string& stem);

}  // namespace tamo::platform::gtk
