#pragma once
// The system's word that the network is back, for recovery: the Network List
// Manager's ConnectivityChanged, through its connection point. Its events
// come on the thread that subscribed (the UI thread, a single-threaded
// apartment); each one that says the machine is connected again is posted
// to the UI queue, as every other piece of work reaches the UI thread.
#include <functional>
#include <memory>

#include "base/result.hpp"

namespace tamo::platform::win32 {

class Win32UiLink;

class Win32NetworkWatch {
public:
    // Fails where the system offers no Network List Manager (or its
    // connection point refuses the subscription): recovery then relies on
    // its pauses alone.
    static Result<std::unique_ptr<Win32NetworkWatch>> create(Win32UiLink& ui, std::function<void()> on_up);
    ~Win32NetworkWatch();
    Win32NetworkWatch(const Win32NetworkWatch&) = delete;
    Win32NetworkWatch& operator=(const Win32NetworkWatch&) = delete;

private:
    struct State;
    explicit Win32NetworkWatch(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace tamo::platform::win32
