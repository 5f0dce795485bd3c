#pragma once

// What tests/wine/with_test_service.sh hands a test: the running test
// service's address, certificate and the like, as environment variables.
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace tamo::platform::win32::testing {

inline std::string required_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        throw std::runtime_error(std::string(name) +
                                 " is not set: run under tests/wine/with_test_service.sh");
    }
    return value;
}

}  // namespace tamo::platform::win32::testing
