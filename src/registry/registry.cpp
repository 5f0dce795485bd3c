/*
 * Turns system codes and UTF-8 text into the error messages and REG_SZ values that registry code
 * uses.
 */
#include "registry/registry.hpp"

#include "base/utf16.hpp"

namespace tamo::registry {

Error os_error(std::string_view message, std::uint32_t code) {
    return Error{std::string(message) + " (os error " + std::to_string(code) + ")"};
}

Value string_value(std::string_view utf8) {
    return Value{ValueType::Sz, utf16le_with_nul(utf8)};
}

}  // namespace tamo::registry
