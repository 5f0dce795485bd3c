/*
 * Builds the whole application for a test with no real window system or operating-system services
 * behind it. start() fills the shell's OS side with a fake platform, a scripted autostart, an
 * in-memory instance channel and a recording notifier. It then assembles the application and runs
 * it up to the end of the setup hook. Tests steer the doubles before or after that through the raw
 * pointers and shared members kept in the fixture, and read the platform's request log to see what
 * the shell did. The before_build hook sits between filling the OS side and assembling.
 */
#pragma once
// The shell assembled on the fake platform with in-memory OS stand-ins.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/config.hpp"
#include "app/run.hpp"
#include "app/shell.hpp"
#include "framework/fake/fake_platform.hpp"
#include "memory_instance_channel.hpp"

namespace tamo::testing {

// Launch at login with scripted answers.
class ScriptedAutostart final : public autostart::LaunchAtLogin {
public:
    Result<bool> is_enabled_result = false;
    Status enable_result;
    Status disable_result;
    std::vector<std::string> calls;

    Status enable() override { return record("enable", enable_result); }
    Status disable() override { return record("disable", disable_result); }
    Result<bool> is_enabled() override {
        calls.emplace_back("is_enabled");
        return is_enabled_result;
    }

private:
    // Notes the call first, so a call scripted to fail is in the list too.
    Status record(const char* name, const Status& result) {
        calls.emplace_back(name);
        return result;
    }
};

class RecordingNotifier final : public notify::Notifier {
public:
    void show(const notify::ToastContent& content) override {
        // Toasts are shown from task threads while the test thread reads the list, so a reader of
        // shown must hold this mutex as well.
        std::lock_guard lock(mutex);
        shown.push_back(content);
    }
    std::mutex mutex;
    std::vector<notify::ToastContent> shown;
};

inline constexpr const char kTestKey[] = "test-invoke-key-0123456789";

class ShellFixture : public ::testing::Test {
protected:
    // Builds the application for a start with `args` (program path first)
    // and runs the fake loop's start: the window, then the setup hook.
    void start(std::vector<std::string> args = {"/opt/tamo/tamo"}) {
        // The ASSERT checks only leave start() itself. After such a failure the calling test goes
        // on, with app still null.
        auto config = app::build_config();
        ASSERT_TRUE(config) << config.error().message;
        shell.config = std::move(*config);
        auto platform_owner = std::make_unique<fw::fake::FakePlatform>();
        // The raw pointer is taken before ownership moves into the shell; it stays valid while
        // shell.os keeps the platform.
        platform = platform_owner.get();
        shell.os.platform = std::move(platform_owner);
        auto autostart_owner = std::make_unique<ScriptedAutostart>();
        autostart = autostart_owner.get();
        autostart->is_enabled_result = autostart_enabled;
        shell.os.autostart = std::move(autostart_owner);
        shell.os.instance = std::make_unique<MemoryInstanceChannel>(session);
        shell.os.notifier = notifier;
        shell.os.executable_path = std::string("/opt/tamo/tamo");
        shell.os.working_directory = "/home/me";
        shell.os.args = std::move(args);
        // An override finds platform and autostart already set here and can still change the OS
        // side before the services are assembled.
        before_build();

        auto built = app::assemble(shell).invoke_key(kTestKey).build(*platform, shell.config.app_settings());
        ASSERT_TRUE(built) << built.error().message;
        app = std::move(*built);
        app->run();
    }
    virtual void before_build() {}

    std::string root() const { return shell.config.service.root().href(); }

    // The window requests since the last clear, without script evaluations.
    std::vector<std::string> requests() const { return platform->request_log(); }

    static std::vector<std::string> shown_sequence() {
        return {"show main", "unminimize main", "focus main"};
    }

    Result<bool> autostart_enabled = false;
    // Declared before shell and app, so it is destroyed after them and after the channel made on
    // it.
    InstanceSession session;
    std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
    app::Shell shell;
    fw::fake::FakePlatform* platform = nullptr;
    ScriptedAutostart* autostart = nullptr;
    std::unique_ptr<fw::App> app;
};

}  // namespace tamo::testing
