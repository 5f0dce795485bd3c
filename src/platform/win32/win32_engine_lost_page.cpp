/*
 * Builds a child window with a static text and one push button, and turns a click on that button
 * into a call of the stored callback. The show function creates the windows first and then stores
 * the object's address in the page window's user data, where the window procedure looks it up for
 * each message. Size changes end in layout, which places both controls from the page's current
 * client area. The destructor clears the stored address before it destroys the window, so messages
 * sent during destruction find no object.
 */
#include "platform/win32/win32_engine_lost_page.hpp"

#include "framework/firewall.hpp"
#include "platform/win32/win32_error.hpp"

namespace tamo::platform::win32 {
namespace {

constexpr int kRetryId = 1;
constexpr int kWordsWidth = 440;
constexpr int kWordsHeight = 120;
constexpr int kButtonWidth = 160;
constexpr int kButtonHeight = 34;

HINSTANCE module() {
    return GetModuleHandleW(nullptr);
}

}  // namespace

const wchar_t* EngineLostPage::class_name() {
    return L"TamoEngineLostPage";
}

Result<std::unique_ptr<EngineLostPage>> EngineLostPage::show(HWND parent, const std::wstring& heading,
                                                             const std::wstring& text,
                                                             const std::wstring& retry,
                                                             std::function<void()> on_retry) {
    // Runs once per process and keeps its result, so later pages reuse the class; a class that
    // already exists counts as registered.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &EngineLostPage::procedure;
        wc.hInstance = module();
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // A class brush may be a system colour index plus one, which keeps index 0 distinct from a
        // null brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = class_name();
        return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    if (!registered) return fail("the page's window class: " + last_os_error().message);
    std::unique_ptr<EngineLostPage> self(new EngineLostPage());
    self->on_retry_ = std::move(on_retry);
    RECT client{};
    GetClientRect(parent, &client);
    // Messages sent during this call find no user data yet and go to DefWindowProcW.
    self->page_ = CreateWindowExW(0, class_name(), L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                  client.right - client.left, client.bottom - client.top, parent, nullptr,
                                  module(), nullptr);
    if (self->page_ == nullptr) return fail("the page's window: " + last_os_error().message);
    const std::wstring words = heading + L"\r\n\r\n" + text;
    self->words_ = CreateWindowExW(0, L"STATIC", words.c_str(), WS_CHILD | WS_VISIBLE | SS_CENTER, 0, 0, 0, 0,
                                   self->page_, nullptr, module(), nullptr);
    // For a child window the menu argument carries the control's id, which comes back in the low
    // word of WM_COMMAND's wparam.
    self->button_ = CreateWindowExW(
        0, L"BUTTON", retry.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 0, 0,
        self->page_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kRetryId)), module(), nullptr);
    // Returning here destroys self, whose destructor takes down the page and any control already
    // made.
    if (self->words_ == nullptr || self->button_ == nullptr) {
        return fail("the page's controls: " + last_os_error().message);
    }
    const auto font = reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT));
    SendMessageW(self->words_, WM_SETFONT, font, FALSE);
    SendMessageW(self->button_, WM_SETFONT, font, FALSE);
    // The button's press reaches the page window, which hands it on.
    SetWindowLongPtrW(self->page_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self.get()));
    // The controls were created with zero size, and the page's first WM_SIZE came before the
    // address was stored, so they are placed here.
    self->layout();
    // Changes only the stacking order, raising the page above its sibling windows.
    SetWindowPos(self->page_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetFocus(self->button_);
    return self;
}

EngineLostPage::~EngineLostPage() {
    if (page_ == nullptr) return;
    SetWindowLongPtrW(page_, GWLP_USERDATA, 0);
    DestroyWindow(page_);
}

void EngineLostPage::resize(const RECT& client) {
    MoveWindow(page_, 0, 0, client.right - client.left, client.bottom - client.top, TRUE);
    layout();
}

void EngineLostPage::layout() {
    RECT area{};
    GetClientRect(page_, &area);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    // A page 800 wide gives 440, one 300 wide gives 268, and one 20 wide uses all 20.
    const int words_width = width < kWordsWidth + 32 ? (width > 32 ? width - 32 : width) : kWordsWidth;
    // The button in the middle, the words above it.
    const int button_top = (height - kButtonHeight) / 2;
    MoveWindow(words_, (width - words_width) / 2, button_top - kWordsHeight - 16, words_width, kWordsHeight,
               TRUE);
    MoveWindow(button_, (width - kButtonWidth) / 2, button_top, kButtonWidth, kButtonHeight, TRUE);
}

LRESULT CALLBACK EngineLostPage::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // An exception must not unwind into the system's message dispatch.
    return fw::firewall("engine-lost page", LRESULT{0}, [&]() -> LRESULT {
        auto* self = reinterpret_cast<EngineLostPage*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self != nullptr && message == WM_COMMAND && LOWORD(wparam) == kRetryId &&
            HIWORD(wparam) == BN_CLICKED && self->on_retry_) {
            self->on_retry_();
            return 0;
        }
        if (self != nullptr && message == WM_SIZE) self->layout();
        return DefWindowProcW(window, message, wparam, lparam);
    });
}

}  // namespace tamo::platform::win32
