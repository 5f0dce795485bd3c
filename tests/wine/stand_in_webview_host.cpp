// A small WebView2 host in a process of its own, placed beside the stand-in
// loader in "with-loader": it finds the loader the way the shell does
// (load_webview_loader: the program's folder or System32, never the current
// folder or PATH), creates an environment and a controller in a window of its
// own, answers every request under http://ipc.localhost/ with 200 and
// "pong " followed by the request's body, navigates to the address given as
// its argument and ends with status 0 when the page sends the message
// "quit". Status 2: no loader, or a step failed.
#include <windows.h>

#include <objbase.h>

#include <string>

#include "platform/win32/win32_com.hpp"
#include "platform/win32/win32_webview2_abi.hpp"
#include "platform/win32/win32_webview_runtime.hpp"
#include "stand_in_webview_host_support.hpp"

using namespace tamo::platform::win32;
using namespace tamo::platform::win32::wv2;
using tamo::platform::win32::testing::callback;

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR arguments, int) {
    constexpr int kFailed = 2;
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return kFailed;
    const auto loader = load_webview_loader();
    if (!loader) return kFailed;
    const auto create = loader_function<CreateCoreWebView2EnvironmentWithOptionsFunction>(
        GetProcAddress(loader->get(), kCreateCoreWebView2EnvironmentWithOptions));
    if (create == nullptr) return kFailed;
    const HWND window = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                                        nullptr, nullptr, nullptr);
    const std::wstring address = arguments;

    ComPtr<ICoreWebView2Environment> environment;
    ComPtr<ICoreWebView2Controller> controller;
    ComPtr<ICoreWebView2> web_view;
    EventRegistrationToken token{};
    const auto on_request = callback<ICoreWebView2WebResourceRequestedEventHandler>(
        [&](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            ComPtr<ICoreWebView2WebResourceRequest> request;
            args->get_Request(request.put());
            ComPtr<IStream> content;
            request->get_Content(content.put());
            const auto body = testing::stream_of("pong " + (content ? testing::read_all(content.get()) : ""));
            ComPtr<ICoreWebView2WebResourceResponse> response;
            if (FAILED(environment->CreateWebResourceResponse(body.get(), 200, L"OK",
                                                              L"Content-Type: text/plain", response.put()))) {
                return E_FAIL;
            }
            return args->put_Response(response.get());
        });
    const auto on_message = callback<ICoreWebView2WebMessageReceivedEventHandler>(
        [&](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            CoString text;
            if (SUCCEEDED(args->TryGetWebMessageAsString(text.put())) && text.view() == L"quit") {
                controller->Close();
                PostQuitMessage(0);
            }
            return S_OK;
        });
    const auto on_controller = callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [&](HRESULT error, ICoreWebView2Controller* created) {
            if (FAILED(error) || created == nullptr) {
                PostQuitMessage(kFailed);
                return S_OK;
            }
            controller = ComPtr<ICoreWebView2Controller>::share(created);
            if (FAILED(controller->get_CoreWebView2(web_view.put())) ||
                FAILED(web_view->add_WebResourceRequested(on_request.get(), &token)) ||
                FAILED(web_view->AddWebResourceRequestedFilter(L"http://ipc.localhost/*",
                                                               COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL)) ||
                FAILED(web_view->add_WebMessageReceived(on_message.get(), &token)) ||
                FAILED(web_view->Navigate(address.c_str()))) {
                PostQuitMessage(kFailed);
            }
            return S_OK;
        });
    const auto on_environment = callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [&](HRESULT error, ICoreWebView2Environment* created) {
            if (FAILED(error) || created == nullptr) {
                PostQuitMessage(kFailed);
                return S_OK;
            }
            environment = ComPtr<ICoreWebView2Environment>::share(created);
            if (FAILED(environment->CreateCoreWebView2Controller(window, on_controller.get())))
                PostQuitMessage(kFailed);
            return S_OK;
        });
    if (FAILED(create(nullptr, nullptr, nullptr, on_environment.get()))) return kFailed;

    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    DestroyWindow(window);
    return static_cast<int>(message.wParam);
}
