#pragma once
// A D-Bus session bus of our own (dbus-daemon with a configuration that
// knows no services, so nothing is started on demand), and a stand-in
// org.freedesktop.Notifications server on it that records every Notify.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.hpp"

namespace tamo::testing {

class PrivateBus {
public:
    PrivateBus();  // failures are reported as test failures; address() is then empty
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return address_; }

private:
    TempDir dir_;
    pid_t pid_ = -1;
    std::string address_;
};

struct NotifyCall {
    std::string app_name;
    std::string app_icon;
    std::string summary;
    std::string body;
    std::map<std::string, std::string> hints;  // values as GVariant text: true, 'name'
};

class FakeNotificationServer {
public:
    // Owns the name on the bus at `address` until destroyed.
    FakeNotificationServer(const std::string& address, std::vector<std::string> capabilities);
    ~FakeNotificationServer();
    FakeNotificationServer(const FakeNotificationServer&) = delete;
    FakeNotificationServer& operator=(const FakeNotificationServer&) = delete;

    bool serving() const { return serving_; }
    std::vector<NotifyCall> calls();

    // For the D-Bus method handler.
    struct State;

private:
    std::shared_ptr<State> state_;
    std::thread thread_;
    bool serving_ = false;
};

}  // namespace tamo::testing
