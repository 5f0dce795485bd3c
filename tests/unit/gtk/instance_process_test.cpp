// Single instance between real processes (tamo_instance_probe): a later
// start hands over and exits 0, a killed instance's socket is taken over,
// a normal exit removes the socket.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gtk/gtk_unique_fd.hpp"
#include "temp_dir.hpp"

extern char** environ;

namespace tamo::platform::gtk {
namespace {

class Probe {
public:
    Probe(const std::filesystem::path& socket, const std::vector<std::string>& args,
          const std::filesystem::path& cwd) {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe2";
            return;
        }
        UniqueFd child_in(in[0]);
        UniqueFd child_out(out[1]);
        to_child_.reset(in[1]);
        from_child_.reset(out[0]);

        std::vector<std::string> argv{TAMO_INSTANCE_PROBE, socket.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> raw;
        for (auto& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, child_in.get(), 0);
        ::posix_spawn_file_actions_adddup2(&actions, child_out.get(), 1);
        ::posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        if (::posix_spawn(&pid_, raw[0], &actions, nullptr, raw.data(), environ) != 0) {
            ADD_FAILURE() << "cannot start " << raw[0];
            pid_ = -1;
        }
        ::posix_spawn_file_actions_destroy(&actions);
    }
    ~Probe() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            exit_status();
        }
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // The next line it printed. The limit only keeps a broken build from
    // hanging the test run.
    std::string line() {
        while (true) {
            if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string l = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return l;
            }
            pollfd p{from_child_.get(), POLLIN, 0};
            if (::poll(&p, 1, 60'000) <= 0) return "<no output>";
            char chunk[512];
            const ssize_t n = ::read(from_child_.get(), chunk, sizeof chunk);
            if (n <= 0) return "<end of output>";
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // Closing its input ends a running probe normally.
    void close_input() { to_child_.reset(); }
    void kill_hard() { ::kill(pid_, SIGKILL); }
    // Exit code, or 128 + signal.
    int exit_status() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    UniqueFd to_child_;
    UniqueFd from_child_;
    std::string buffer_;
};

class InstanceProcessTest : public ::testing::Test {
protected:
    testing::TempDir dir;
    testing::TempDir elsewhere;  // the later start's working folder
    std::filesystem::path socket = dir / "ru.tamoapp.tamo.sock";
};

TEST_F(InstanceProcessTest, ALaterStartHandsOverAndExitsZero) {
    Probe first(socket, {}, dir.path());
    ASSERT_EQ(first.line(), "running");

    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"tamo://join/Xy_1"}, {}, {"tamo://chat/a?x=1|2"}}) {
        Probe later(socket, args, elsewhere.path());
        EXPECT_EQ(later.line(), "handed-over");
        EXPECT_EQ(later.exit_status(), 0);
        std::string expected = "handover " + elsewhere.path().string() + " " + TAMO_INSTANCE_PROBE;
        for (const auto& a : args) expected += " " + a;
        if (args == std::vector<std::string>{"tamo://chat/a?x=1|2"}) {
            // Nothing is escaped: the "|" splits the argument in two.
            expected =
                "handover " + elsewhere.path().string() + " " + TAMO_INSTANCE_PROBE + " tamo://chat/a?x=1 2";
        }
        EXPECT_EQ(first.line(), expected);
    }
    first.close_input();
    EXPECT_EQ(first.exit_status(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(socket)));
}

TEST_F(InstanceProcessTest, TheSocketOfAKilledInstanceIsTakenOver) {
    Probe crashed(socket, {}, dir.path());
    ASSERT_EQ(crashed.line(), "running");
    crashed.kill_hard();
    EXPECT_EQ(crashed.exit_status(), 128 + SIGKILL);
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(socket)));  // left behind

    Probe next(socket, {}, dir.path());
    ASSERT_EQ(next.line(), "running");
    Probe later(socket, {"tamo://chat/abc"}, elsewhere.path());
    EXPECT_EQ(later.line(), "handed-over");
    EXPECT_EQ(later.exit_status(), 0);
    EXPECT_EQ(next.line(),
              "handover " + elsewhere.path().string() + " " + TAMO_INSTANCE_PROBE + " tamo://chat/abc");
}

TEST_F(InstanceProcessTest, StartsAtTheSameTimeElectOneRunningInstance) {
    // Several starts race for a stale socket: exactly one may run, the
    // others hand over to it.
    {
        Probe crashed(socket, {}, dir.path());
        ASSERT_EQ(crashed.line(), "running");
    }
    std::vector<std::unique_ptr<Probe>> starts;
    for (int i = 0; i < 6; ++i)
        starts.push_back(std::make_unique<Probe>(socket, std::vector<std::string>{}, dir.path()));
    int running = 0;
    int handed_over = 0;
    Probe* runner = nullptr;
    for (auto& p : starts) {
        const std::string first = p->line();
        if (first == "running") {
            ++running;
            runner = p.get();
        } else if (first == "handed-over") {
            ++handed_over;
        } else {
            ADD_FAILURE() << first;
        }
    }
    EXPECT_EQ(running, 1);
    EXPECT_EQ(handed_over, 5);
    if (runner != nullptr) {
        for (int i = 0; i < handed_over; ++i) EXPECT_TRUE(runner->line().starts_with("handover ")) << i;
    }
}

}  // namespace
}  // namespace tamo::platform::gtk
