// A stand-in for the shell's start-up, for the two-process tests:
//   tamo_instance_probe <socket path> [arguments...]
// Takes the single-instance role on the socket like the shell does. Prints
// one line: "running", "handed-over", "separate" or "error <text>". A running
// probe then prints "handover <cwd> <args joined with ' '>" for every
// hand-over, handled on its main thread, and exits 0 when its standard input
// closes. Exit status: 0, or 3 for separate, 2 for errors.
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "deeplink/single_instance.hpp"
#include "platform/gtk/gtk_socket_instance_channel.hpp"

namespace {

using tamo::deeplink::InstanceRole;

// The main thread's queue: what a GLib idle source is in the shell.
class MainQueue {
public:
    void post(std::function<void()> task) {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        ready_.notify_one();
    }
    void run() {
        while (true) {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return !tasks_.empty(); });
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            if (!task) return;  // quit
            task();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
};

// Remembers the role the channel answered.
class Recording final : public tamo::deeplink::InstanceChannel {
public:
    Recording(std::unique_ptr<InstanceChannel> inner, InstanceRole& role)
        : inner_(std::move(inner)), role_(role) {}
    tamo::Result<InstanceRole> claim(OnMessage on_message) override {
        auto r = inner_->claim(std::move(on_message));
        if (r) role_ = *r;
        return r;
    }
    tamo::Status send(unsigned long tag, std::string_view message) override {
        return inner_->send(tag, message);
    }
    void release() override { inner_->release(); }

private:
    std::unique_ptr<InstanceChannel> inner_;
    InstanceRole& role_;
};

void say(const std::string& line) {
    std::cout << line << std::endl;  // flushed: the test reads line by line
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    MainQueue queue;
    InstanceRole role = InstanceRole::Separate;
    auto channel = std::make_unique<tamo::platform::gtk::SocketInstanceChannel>(
        argv[1], [&](std::function<void()> task) { queue.post(std::move(task)); });
    tamo::deeplink::SingleInstance instance(std::make_unique<Recording>(std::move(channel), role),
                                            [](const tamo::deeplink::Handover& handover) {
                                                std::string line = "handover " + handover.working_directory;
                                                for (const auto& a : handover.args) line += " " + a;
                                                say(line);
                                            });

    std::vector<std::string> args{argv[0]};
    for (int i = 2; i < argc; ++i) args.emplace_back(argv[i]);
    char cwd[4096];
    const std::string here = ::getcwd(cwd, sizeof cwd) != nullptr ? cwd : "";

    auto started = instance.start(here, args);
    if (!started) {
        say("error " + started.error().message);
        return 2;
    }
    if (*started) {
        say("handed-over");
        return 0;
    }
    if (role == InstanceRole::Separate) {
        say("separate");
        return 3;
    }
    say("running");
    std::thread([&] {
        std::string ignored;
        while (std::getline(std::cin, ignored)) {
        }
        queue.post(nullptr);
    }).detach();
    queue.run();
    instance.release();
    return 0;
}
