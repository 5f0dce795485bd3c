#include "platform/win32/win32_instance_channel.hpp"

#include <limits>
#include <memory>
#include <utility>

#include "base/firewall.hpp"
#include "deeplink/handover_receiver.hpp"
#include "platform/win32/win32_error.hpp"
#include "platform/win32/win32_process_user.hpp"
#include "platform/win32/win32_text.hpp"

namespace tamo::platform::win32 {

using deeplink::InstanceRole;

namespace {

// The hand-over window's creation parameter. The window owns it from
// WM_CREATE until WM_DESTROY.
struct HandoverRecord {
    // Shared so that a release() from inside the callback (which destroys
    // the window and this record) does not pull the callback from under itself.
    std::shared_ptr<const deeplink::InstanceChannel::OnMessage> on_message;
    // Set at WM_CREATE, when the window takes the record over.
    bool* adopted = nullptr;
};

std::unexpected<Error> failed(std::string_view what, DWORD code) {
    return std::unexpected<Error>(Error{std::string(what) + ": " + os_error(code).message});
}

// Only the bytes the sender stated, never beyond cbData: a sender's missing
// NUL must not make us read past its data. The cut at the first NUL is the
// payload decoder's.
std::string_view payload_of(const COPYDATASTRUCT* data) {
    if (data == nullptr || data->lpData == nullptr || data->cbData == 0) return {};
    return {static_cast<const char*>(data->lpData), data->cbData};
}

void deliver(HWND window, const COPYDATASTRUCT* data) {
    const auto* record = reinterpret_cast<const HandoverRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (record == nullptr || data == nullptr) return;
    // A tag wider than ours is nobody's hand-over.
    if (data->dwData > std::numeric_limits<unsigned long>::max()) return;
    const auto on_message = record->on_message;
    if (on_message && *on_message) (*on_message)(static_cast<unsigned long>(data->dwData), payload_of(data));
}

LRESULT CALLBACK handover_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
            auto* record = static_cast<HandoverRecord*>(create->lpCreateParams);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
            if (record != nullptr && record->adopted != nullptr) {
                *record->adopted = true;
                record->adopted = nullptr;
            }
            return 0;
        }
        case WM_DESTROY:
            delete reinterpret_cast<HandoverRecord*>(SetWindowLongPtrW(window, GWLP_USERDATA, 0));
            return 0;
        case WM_COPYDATA:
            // Answered 1 whatever it carried; nothing may unwind into the system.
            firewall("later start's hand-over",
                     [&] { deliver(window, reinterpret_cast<const COPYDATASTRUCT*>(lparam)); });
            return 1;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace

Win32InstanceChannel::Win32InstanceChannel(std::string_view application_id)
    : mutex_name_(widen(application_id) + L"-sim"),
      class_name_(widen(application_id) + L"-sic"),
      window_name_(widen(application_id) + L"-siw") {}

Win32InstanceChannel::~Win32InstanceChannel() {
    release();
}

Result<InstanceRole> Win32InstanceChannel::claim(OnMessage on_message) {
    if (claimed_) return fail("the instance channel was claimed already");
    claimed_ = true;

    SetLastError(ERROR_SUCCESS);
    HANDLE mutex = CreateMutexW(nullptr, TRUE, mutex_name_.c_str());
    const DWORD created = GetLastError();
    if (mutex == nullptr) return failed("unable to create the single-instance mutex", created);

    if (created != ERROR_ALREADY_EXISTS) {
        mutex_.reset(mutex);
        if (auto made = create_window(std::move(on_message)); !made) {
            release();
            return std::unexpected(made.error());
        }
        return InstanceRole::Running;
    }

    // Someone else's mutex. Our handle would keep its name alive after that
    // instance quits, and a start then would find it taken with nobody to
    // hand over to.
    const KernelHandle not_ours(mutex);
    HWND window = FindWindowW(class_name_.c_str(), window_name_.c_str());
    if (window == nullptr) return InstanceRole::Separate;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // The window's name is no secret: only a receiver of our own user gets
    // the hand-over (see deeplink/handover_receiver.hpp).
    auto role = deeplink::later_start_role(runs_as_current_user(process));
    if (!role) return role;
    running_window_ = window;
    // Lets the running instance bring its window to the front.
    AllowSetForegroundWindow(process);
    return *role;
}

Status Win32InstanceChannel::create_window(OnMessage on_message) {
    const HINSTANCE module = GetModuleHandleW(nullptr);

    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(WNDCLASSEXW);
    window_class.style = 0;
    window_class.lpfnWndProc = handover_window_procedure;
    window_class.cbClsExtra = 0;
    window_class.cbWndExtra = 0;
    window_class.hInstance = module;
    window_class.lpszClassName = class_name_.c_str();
    if (RegisterClassExW(&window_class) == 0) {
        return failed("unable to register the hand-over window class", GetLastError());
    }
    class_ = WindowClassRegistration(class_name_, module);

    auto record = std::make_unique<HandoverRecord>();
    record->on_message = std::make_shared<const OnMessage>(std::move(on_message));
    bool adopted = false;
    record->adopted = &adopted;
    HWND window = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TRANSPARENT | WS_EX_LAYERED | WS_EX_TOOLWINDOW,
                                  class_name_.c_str(), window_name_.c_str(), 0, 0, 0, 0, 0, nullptr, nullptr,
                                  module, record.get());
    const DWORD error = GetLastError();
    // Once the window has taken the record, it frees it; if creation failed
    // after that, a leak is safer than a second delete.
    if (adopted) (void)record.release();
    if (window == nullptr) return failed("unable to create the hand-over window", error);
    window_.reset(window);

    // Style 0 at creation gets a caption added; this leaves a bare popup.
    SetLastError(ERROR_SUCCESS);
    if (SetWindowLongPtrW(window, GWL_STYLE, WS_POPUP | WS_VISIBLE) == 0 && GetLastError() != ERROR_SUCCESS) {
        return failed("unable to set the hand-over window's style", GetLastError());
    }
    return {};
}

Status Win32InstanceChannel::send(unsigned long tag, std::string_view message) {
    if (running_window_ == nullptr) return fail("no running instance to hand over to");
    if (message.size() > std::numeric_limits<DWORD>::max()) return fail("the hand-over is too long");
    // The bytes as given: the payload already ends with its one NUL, and
    // cbData counts exactly what is sent. The receiver only reads.
    std::string payload(message);
    COPYDATASTRUCT data{};
    data.dwData = tag;
    data.cbData = static_cast<DWORD>(payload.size());
    data.lpData = payload.empty() ? nullptr : payload.data();
    // Waits until the running instance has handled it; its answer changes nothing.
    (void)SendMessageW(running_window_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    return {};
}

void Win32InstanceChannel::release() {
    // The window first: a start that still sees the mutex then finds no
    // window and runs on its own rather than handing over to a dying instance.
    window_.reset();
    class_.reset();
    mutex_.reset();
    running_window_ = nullptr;
}

}  // namespace tamo::platform::win32
