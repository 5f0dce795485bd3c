#include "platform/win32/win32_platform.hpp"

#include "base/diagnostics.hpp"
#include "platform/win32/win32_menu.hpp"
#include "platform/win32/win32_network_watch.hpp"
#include "platform/win32/win32_tray.hpp"
#include "platform/win32/win32_ui_link.hpp"
#include "platform/win32/win32_window.hpp"

namespace tamo::platform::win32 {
namespace {

// The executable's icon resource (id 1), at the system's size for `metric`.
IconHandle resource_icon(int metric_x, int metric_y) {
    return IconHandle(
        static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                      GetSystemMetrics(metric_x), GetSystemMetrics(metric_y), 0)));
}

}  // namespace

Result<std::unique_ptr<Win32Platform>> Win32Platform::create(Win32PlatformOptions options) {
    if (!options.make_content) return fail("no way to fill a window was given");
    auto ui = Win32UiLink::create();
    if (!ui) return std::unexpected(ui.error());
    std::unique_ptr<Win32Platform> self(new Win32Platform(std::move(options), std::move(*ui)));
    if (self->options_.window_icon) {
        auto large = icon_from_image(*self->options_.window_icon, GetSystemMetrics(SM_CXICON));
        if (!large) return fail("window icon: " + large.error().message);
        auto small = icon_from_image(*self->options_.window_icon, GetSystemMetrics(SM_CXSMICON));
        if (!small) return fail("window icon: " + small.error().message);
        self->large_icon_ = std::move(*large);
        self->small_icon_ = std::move(*small);
    } else {
        self->large_icon_ = resource_icon(SM_CXICON, SM_CYICON);
        self->small_icon_ = resource_icon(SM_CXSMICON, SM_CYSMICON);
    }
    return self;
}

Win32Platform::Win32Platform(Win32PlatformOptions options, std::unique_ptr<Win32UiLink> ui)
    : options_(std::move(options)), ui_(std::move(ui)), menus_(std::make_unique<Win32Menus>()) {}

Win32Platform::~Win32Platform() {
    close_all();
    set_host(nullptr);
}

int Win32Platform::run_loop(std::function<void()> on_start) {
    if (auto opened = ui_->open(); !opened) {
        diagnose({"the event loop cannot start: ", opened.error().message});
        close_all();
        return 1;
    }
    // Before anything already posted: the framework expects its windows to
    // exist first.
    on_start();
    const int code = ui_->run_loop();
    close_all();
    return code;
}

Status Win32Platform::post_to_loop(std::function<void()> task) {
    return ui_->post(std::move(task));
}

Status Win32Platform::quit_loop(int code) {
    return ui_->quit(code);
}

void Win32Platform::on_closed() {
    network_.reset();
    menus_->clear();
    ui_->close();
}

Result<std::unique_ptr<fw::PlatformWindow>> Win32Platform::make_window(
    const fw::WindowConfig& config, const std::vector<fw::PageScript>& scripts, fw::WebviewHost& host) {
    auto window = Win32Window::create(config, scripts, options_.make_content,
                                      WindowIcons{large_icon_.get(), small_icon_.get()}, host,
                                      [this, label = config.label] { window_gone(label); });
    if (!window) return std::unexpected(window.error());
    return std::unique_ptr<fw::PlatformWindow>(std::move(*window));
}

Status Win32Platform::make_menu_item(const fw::MenuItemSpec& item) {
    return menus_->create_item(item);
}

Status Win32Platform::check_menu_item(const std::string& item_id, bool checked) {
    return menus_->set_checked(item_id, checked);
}

Status Win32Platform::make_menu(const std::string& menu_id, const std::vector<std::string>& item_ids) {
    return menus_->create_menu(menu_id, item_ids);
}

Result<std::unique_ptr<fw::PlatformTray>> Win32Platform::make_tray(const fw::TraySpec& tray) {
    auto created = Win32Tray::create(tray, *menus_, host());
    if (!created) return std::unexpected(created.error());
    return std::unique_ptr<fw::PlatformTray>(std::move(*created));
}

}  // namespace tamo::platform::win32
