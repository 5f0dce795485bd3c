#include "update_test_service.hpp"

#include <chrono>
#include <csignal>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

#include "update_tools.hpp"

extern char** environ;

namespace tamo::update::testing {

TestService& TestService::get() {
    static TestService service;
    return service;
}

TestService::TestService() {
    folder_ = work_folder("service");
    data_ = folder_ / "data";
    cert_ = folder_ / "cert.pem";
    key_ = folder_ / "key.pem";
    std::filesystem::create_directories(data_);
    run_or_fail(
        std::string(TAMO_OPENSSL) +
        " req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=localhost"
        " -addext subjectAltName=DNS:localhost -keyout " +
        shell_quote(key_.string()) + " -out " + shell_quote(cert_.string()) + " 2>/dev/null");

    const auto port_file = folder_ / "port";
    std::vector<std::string> args = {TAMO_PYTHON,   TAMO_TEST_SERVICE,  "--cert",     cert_.string(),
                                     "--key",       key_.string(),      "--data",     data_.string(),
                                     "--port-file", port_file.string(), "--lifetime", "600"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot start the test service");
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(port_file);
        if (in >> port_) return;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("the test service ended at start-up");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    throw std::runtime_error("the test service did not start within 30 s");
}

TestService::~TestService() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

}  // namespace tamo::update::testing
