#pragma once
// Errors are values that carry their message text. Nothing is thrown across
// layer boundaries; a failing operation returns `fail("...")`.
#include <expected>
#include <string>
#include <utility>

namespace tamo {

struct Error {
    std::string message;

    friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
using Result = std::expected<T, Error>;

// Result of an operation that produces nothing on success.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected<Error>(Error{std::move(message)});
}

}  // namespace tamo
