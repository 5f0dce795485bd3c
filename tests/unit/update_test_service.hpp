#pragma once
// The local HTTPS test service (tools/test-service/service.py), started once
// per test program with a certificate made by openssl at test time.
#include <filesystem>
#include <string>

#include <sys/types.h>

namespace tamo::update::testing {

class TestService {
public:
    // Starts it on first use; a service that cannot start fails the test.
    static TestService& get();
    ~TestService();

    std::string origin() const { return "https://localhost:" + std::to_string(port_); }
    int port() const { return port_; }
    const std::filesystem::path& data() const { return data_; }     // files the routes serve
    const std::filesystem::path& ca_file() const { return cert_; }  // trust this for the service

private:
    TestService();
    std::filesystem::path folder_, data_, cert_, key_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace tamo::update::testing
