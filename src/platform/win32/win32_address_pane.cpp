/*
 * Provides window content that shows the address as text in a static control instead of loading a
 * page. make_address_pane creates the control as a child of the window and wraps it; navigate then
 * only replaces the text. The host still gets its page load events, and scripts are refused.
 */
#include "platform/win32/win32_content.hpp"
#include "platform/win32/win32_error.hpp"
#include "platform/win32/win32_text.hpp"

namespace tamo::platform::win32 {
namespace {

class AddressPane final : public WindowContent {
public:
    AddressPane(HWND pane, fw::WebviewHost& host) : pane_(pane), host_(host) {}

    void resize(const RECT& client) override {
        MoveWindow(pane_, client.left, client.top, client.right - client.left, client.bottom - client.top, TRUE);
    }
    void focus() override { SetFocus(pane_); }
    Status navigate(const std::string& url) override {
        if (!SetWindowTextW(pane_, widen(url).c_str())) return std::unexpected(last_os_error());
        // Nothing is loaded, so start and finish are reported back to back, and only after the
        // text was changed.
        host_.page_load_started(url);
        host_.page_load_finished(url);
        return {};
    }
    Status evaluate_script(const std::string&) override { return fail("this window has no web view"); }

private:
    HWND pane_;  // a child: destroyed with its window
    fw::WebviewHost& host_;
};

}  // namespace

Result<std::unique_ptr<WindowContent>> make_address_pane(HWND window, const fw::WindowConfig& config,
                                                         fw::WebviewHost& host) {
    RECT client{};
    GetClientRect(window, &client);
    // SS_NOPREFIX keeps an ampersand in a query string visible instead of turning it into an
    // underline.
    HWND pane = CreateWindowExW(0, L"STATIC", widen(config.url.href()).c_str(),
                                WS_CHILD | WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX, 0, 0,
                                client.right, client.bottom, window,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kAddressPaneId)),
                                GetModuleHandleW(nullptr), nullptr);
    if (pane == nullptr) return std::unexpected(last_os_error());
    // These events reach the host before the caller has the returned content.
    host.page_load_started(config.url.href());
    host.page_load_finished(config.url.href());
    return std::make_unique<AddressPane>(pane, host);
}

}  // namespace tamo::platform::win32
