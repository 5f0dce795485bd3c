// Plays the shell for the page-script tests: a real application over the fake
// platform, driven by one JSON request per line on standard input, answering
// one JSON line each on standard output.
//
//   {"op":"scripts"}                     -> {"key", "scripts":[{"name","text"}]}
//   {"op":"http","request":{method,url,headers:[[n,v]],body:base64}}
//                                        -> {"status","headers","body":base64,"evaluated"}
//   {"op":"message","text":"..."}        -> {"evaluated"}
//   {"op":"emit","event":"...","payload":json} -> {"evaluated"}
//   {"op":"load","url":"..."}            -> {}
//   {"op":"calls"}                       -> {"calls":[...]} what the commands received
//
// "evaluated" lists the scripts the shell ran in the page since the last line.
#include <atomic>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/access_table.hpp"
#include "base/base64.hpp"
#include "framework/builder.hpp"
#include "framework/fake/fake_platform.hpp"

namespace tamo::fw {
namespace {

using json = nlohmann::json;

// An invocation as the tests read it back: "args" for a JSON body or "raw" for a bytes body, never
// both, so a test can tell which way the body travelled.
json received(const Invocation& inv) {
    if (!inv.body.is_raw) return {{"command", inv.command}, {"args", inv.body.json}};
    return {{"command", inv.command}, {"raw", inv.body.raw}};
}

// The notification service as the shell answers on Windows.
class Notifications : public Service {
public:
    // Holds a reference to the shell's list, so notification and update commands land in one list,
    // in the order they arrived.
    explicit Notifications(json& calls) : calls_(calls) {}
    // Records first and looks at the name after, so a command that ends in the rejection still
    // shows up under "calls".
    void handle(std::string_view command, const Invocation& inv, Reply reply) override {
        calls_.push_back(received(inv));
        if (command == "is_permission_granted") return reply.resolve(true);
        if (command == "request_permission") return reply.resolve("granted");
        if (command == "notify") return reply.resolve(nullptr);
        reply.reject("Command " + inv.command + " not found");
    }
    std::string_view page_script() const override { return notification_page_script(); }

private:
    json& calls_;
};

// Owns the fake platform and the application on it. start() has to succeed before handle() is
// used, since handle() reaches through app_. Requests are handled one at a time, while spawned
// tasks touch only running_tasks_ and the handles they copied.
class Shell {
public:
    Status start() {
        // Access pattern, window address and IPC origin name the same site. The access table
        // grants by page address, so moving the window alone would get its commands refused.
        auto pattern = UrlPattern::parse("https://chat.tamoapp.ru/*");
        if (!pattern) return std::unexpected(pattern.error());
        AppSettings settings;
        WindowConfig main;
        main.label = "main";
        main.url = *Url::parse("https://chat.tamoapp.ru/");
        settings.windows = {main};
        settings.access = app::shell_access_table(*pattern);
        settings.ipc_origins = {"https://chat.tamoapp.ru"};

        Builder b;
        b.service("notification", std::make_unique<Notifications>(calls_));
        // True means the command was taken and its reply was given or will come from a task; false
        // means nothing here answers it.
        b.dispatcher([this](AppHandle& app, const Invocation& inv, const Reply& reply) {
            if (inv.command == "check_native_update") {
                calls_.push_back(received(inv));
                reply.resolve(json{{"received", received(inv)}});
                return true;
            }
            if (inv.command == "install_native_update") {
                calls_.push_back(received(inv));
                // Answers later, from a task, like the real command.
                ++running_tasks_;
                // The count goes up before the spawn because the task may end before spawn()
                // returns; raised afterwards, it could drop below zero for a moment. The task
                // copies the handle, the reply and the invocation, as it can outlive this call.
                auto st = app.spawn([this, app, reply, inv] {
                    if (inv.body.is_raw) {
                        // Bytes 1 2 3 come back as 3 2 1, which shows that the answer was made
                        // from the body and is not the request handed back.
                        Bytes reversed(inv.body.raw.rbegin(), inv.body.raw.rend());
                        reply.resolve_bytes(reversed);
                    } else {
                        reply.reject("no update");
                    }
                    // Lowered after the reply, so once settle() reads zero the answer has already
                    // been given to the framework.
                    --running_tasks_;
                    (void)app.post([] {});  // wakes a settle() waiting for the count
                });
                // Without a task nobody else would lower the count, and each later settle() would
                // wait out its full time.
                if (!st) --running_tasks_;
                return st.has_value();
            }
            return false;
        });
        auto built = b.build(platform_, settings);
        if (!built) return std::unexpected(built.error());
        app_ = std::move(*built);
        // Has to return for start() to finish; main() reads its first request after that.
        app_->run();
        return {};
    }

    // A missing or mistyped field throws out of here and main() turns it into an error answer; an
    // unknown op is answered with an error directly.
    json handle(const json& request) {
        const std::string op = request.at("op");
        if (op == "scripts") {
            json scripts = json::array();
            for (const auto& s : platform_.window("main")->scripts)
                scripts.push_back({{"name", s.name}, {"text", s.text}});
            return {{"key", app_->invoke_key()}, {"scripts", scripts}};
        }
        if (op == "http") return http(request.at("request"));
        if (op == "message") {
            platform_.page_message("main", request.at("text"));
            return {{"evaluated", settle()}};
        }
        if (op == "emit") {
            (void)app_->handle().events().emit(request.at("event").get<std::string>(),
                                               request.at("payload").dump());
            return {{"evaluated", settle()}};
        }
        if (op == "load") {
            platform_.load_page("main", request.at("url"));
            // Moves the mark past what ran up to and including the load, so the next "evaluated"
            // starts with scripts run after it.
            seen_ = platform_.evaluated("main").size();
            return json::object();
        }
        if (op == "calls") return {{"calls", calls_}};
        return {{"error", "unknown op " + op}};
    }

private:
    json http(const json& r) {
        HttpRequest request;
        request.method = r.at("method");
        request.url = r.at("url");
        for (const auto& h : r.at("headers")) request.headers.push_back({h.at(0), h.at(1)});
        auto body = base64_decode(r.at("body").get<std::string>());
        request.body.assign(body->begin(), body->end());
        auto slot = platform_.page_request("main", request);
        // Tasks answer from their own thread; wait for the UI thread to hand
        // the response over.
        platform_.run_until([&] { return slot->has_value(); }, std::chrono::seconds(20));
        if (!slot->has_value()) return {{"error", "no response"}};
        json headers = json::array();
        for (const auto& h : (*slot)->headers) headers.push_back({h.name, h.value});
        // Braced lists are evaluated left to right, so settle() runs last, with the response
        // already in, and also collects scripts that late tasks cause.
        return {{"status", (*slot)->status},
                {"headers", headers},
                {"body", base64_encode((*slot)->body)},
                {"evaluated", settle()}};
    }

    // Waits for the tasks still running (their answers come through the UI
    // queue), then runs what they posted.
    json settle() {
        // Running out of time is not reported: the answer then holds whatever scripts have run so
        // far.
        platform_.run_until([&] { return running_tasks_.load() == 0; }, std::chrono::seconds(20));
        platform_.run_pending();
        const auto all = platform_.evaluated("main");
        json out = json::array();
        // With seen_ at 3 and five scripts in total, this returns those at index 3 and 4 and moves
        // seen_ to 5; a second call with nothing new gives an empty array.
        for (std::size_t i = seen_; i < all.size(); ++i) out.push_back(all[i]);
        seen_ = all.size();
        return out;
    }

    // Declared before app_ and so destroyed after it, since the application is built on this
    // platform.
    fake::FakePlatform platform_;
    std::unique_ptr<App> app_;
    json calls_ = json::array();
    std::size_t seen_ = 0;
    // Atomic because tasks lower it on their own thread while settle() reads it here.
    std::atomic<int> running_tasks_{0};
};

}  // namespace
}  // namespace tamo::fw

int main() {
    tamo::fw::Shell shell;
    if (auto st = shell.start(); !st) {
        std::cerr << "page_shell: " << st.error().message << "\n";
        return 1;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        nlohmann::json answer;
        // One bad line, even an empty one, costs an error answer and not the process, so requests
        // and answers stay paired one to one.
        try {
            answer = shell.handle(nlohmann::json::parse(line));
        } catch (const std::exception& e) {
            answer = {{"error", e.what()}};
        }
        // The flush matters: a test waiting for this answer before its next request would hang if
        // the line stayed in the buffer.
        std::cout << answer.dump() << std::endl;
    }
    return 0;
}
