#include "platform/win32/win32_network_watch.hpp"

#include <windows.h>

#include <netlistmgr.h>
#include <ocidl.h>

#include <utility>

#include "framework/firewall.hpp"
#include "platform/win32/win32_com.hpp"
#include "platform/win32/win32_ui_link.hpp"
#include "platform/win32/win32_webview_environment.hpp"

namespace tamo::platform::win32 {
namespace {

// INetworkListManagerEvents with a protected destructor (mingw's interfaces
// have a public one, which -Wnon-virtual-dtor flags on every class
// implementing them). Adds no slot.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
struct NetworkEventsInterface : INetworkListManagerEvents {
protected:
    NetworkEventsInterface() = default;
    NetworkEventsInterface(const NetworkEventsInterface&) = default;
    NetworkEventsInterface& operator=(const NetworkEventsInterface&) = default;
    ~NetworkEventsInterface() = default;
};
#pragma GCC diagnostic pop

constexpr CLSID kNetworkListManager = iid_from_string("dcb00c01-570f-4a9b-8d69-199fdba5723b");

}  // namespace

template <>
struct InterfaceId<NetworkEventsInterface> {
    static constexpr IID value = iid_from_string("dcb00001-570f-4a9b-8d69-199fdba5723b");
};
template <>
struct InterfaceId<INetworkListManager> {
    static constexpr IID value = iid_from_string("dcb00000-570f-4a9b-8d69-199fdba5723b");
};
template <>
struct InterfaceId<IConnectionPointContainer> {
    static constexpr IID value = iid_from_string("b196b284-bab4-101a-b69c-00aa00341d07");
};

namespace {

// The subscriber. It holds the UI link weakly through a flag its owner
// clears: the connection point may hold it a little longer than the watch.
class NetworkEvents final : public ComObject<NetworkEvents, NetworkEventsInterface> {
public:
    NetworkEvents(Win32UiLink& ui, std::function<void()> on_up) : ui_(&ui), on_up_(std::move(on_up)) {}
    void detach() { ui_ = nullptr; }
    void connected_now() { was_connected_ = true; }

    HRESULT STDMETHODCALLTYPE ConnectivityChanged(NLM_CONNECTIVITY connectivity) override {
        fw::firewall("network connectivity", [&] {
            // Only a change to connected is news for recovery; the policy
            // itself ignores it while the page is there.
            const bool connected = connectivity != NLM_CONNECTIVITY_DISCONNECTED;
            if (!connected) {
                was_connected_ = false;
                return;
            }
            if (was_connected_ || ui_ == nullptr || !on_up_) return;
            was_connected_ = true;
            (void)ui_->post(on_up_);
        });
        return S_OK;
    }

private:
    friend ComObject<NetworkEvents, NetworkEventsInterface>;
    ~NetworkEvents() = default;

    Win32UiLink* ui_;
    std::function<void()> on_up_;
    bool was_connected_ = false;
};

}  // namespace

struct Win32NetworkWatch::State {
    ComPtr<IConnectionPoint> point;
    ComPtr<NetworkEvents> events;
    DWORD cookie = 0;
};

Result<std::unique_ptr<Win32NetworkWatch>> Win32NetworkWatch::create(Win32UiLink& ui,
                                                                     std::function<void()> on_up) {
    // Its events come to this thread's apartment, the web views' one.
    if (auto st = enter_ui_apartment(); !st) return fail("COM: " + st.error().message);
    ComPtr<INetworkListManager> manager;
    HRESULT hr = CoCreateInstance(kNetworkListManager, nullptr, CLSCTX_ALL, iid_of<INetworkListManager>(),
                                  manager.put_void());
    if (FAILED(hr) || !manager) return fail("no network list manager: " + hresult_text(hr));
    auto container = manager.query<IConnectionPointContainer>();
    if (!container) return fail("the network list manager has no connection points");
    auto state = std::make_unique<State>();
    hr = container->FindConnectionPoint(iid_of<NetworkEventsInterface>(), state->point.put());
    if (FAILED(hr) || !state->point) return fail("no connectivity events: " + hresult_text(hr));
    state->events = ComPtr<NetworkEvents>::adopt(new NetworkEvents(ui, std::move(on_up)));
    hr = state->point->Advise(static_cast<NetworkEventsInterface*>(state->events.get()), &state->cookie);
    if (FAILED(hr)) return fail("the connectivity events were refused: " + hresult_text(hr));
    // What the machine has now: a change to connected from here on is news.
    NLM_CONNECTIVITY now = NLM_CONNECTIVITY_DISCONNECTED;
    if (SUCCEEDED(manager->GetConnectivity(&now)) && now != NLM_CONNECTIVITY_DISCONNECTED) {
        state->events->connected_now();
    }
    return std::unique_ptr<Win32NetworkWatch>(new Win32NetworkWatch(std::move(state)));
}

Win32NetworkWatch::Win32NetworkWatch(std::unique_ptr<State> state) : state_(std::move(state)) {}

Win32NetworkWatch::~Win32NetworkWatch() {
    state_->events->detach();
    (void)state_->point->Unadvise(state_->cookie);
}

}  // namespace tamo::platform::win32
