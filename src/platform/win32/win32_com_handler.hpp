#pragma once
// The COM objects the web view host hands to WebView2 for its callbacks:
// one small object per handler interface (a completion or an event), with
// its own reference count, answering QueryInterface for IUnknown and its own
// interface only. Its Invoke runs the body through the exception firewall
// and always returns S_OK: a failure of ours is written to standard error,
// never returned to WebView2.
#include <windows.h>

#include <utility>

#include "framework/firewall.hpp"
#include "platform/win32/win32_com.hpp"

namespace tamo::platform::win32 {

namespace handler_detail {

template <class Interface, class Body, class... Args>
class Handler final : public ComObject<Handler<Interface, Body, Args...>, Interface> {
public:
    Handler(const char* where, Body body) : where_(where), body_(std::move(body)) {}

    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
        fw::firewall(where_, [&] { body_(args...); });
        return S_OK;
    }

private:
    friend ComObject<Handler, Interface>;
    ~Handler() = default;

    const char* where_;
    Body body_;
};

// The handler class for `Interface`, from the parameters of its Invoke.
template <class Interface, class Method, class Body>
struct HandlerFor;

template <class Interface, class Class, class Body, class... Args>
struct HandlerFor<Interface, HRESULT (Class::*)(Args...), Body> {
    using type = Handler<Interface, Body, Args...>;
};

}  // namespace handler_detail

// A new handler object for `Interface` whose Invoke calls `body` with
// Invoke's arguments; `where` names it on standard error when the body
// fails (a string literal: it is kept, not copied). The caller holds the
// one reference.
template <class Interface, class Body>
ComPtr<Interface> make_handler(const char* where, Body body) {
    using Object = typename handler_detail::HandlerFor<Interface, decltype(&Interface::Invoke), Body>::type;
    return ComPtr<Interface>::adopt(new Object(where, std::move(body)));
}

}  // namespace tamo::platform::win32
