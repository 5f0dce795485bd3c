#pragma once
// The registry layout that makes Windows start the shell for a scheme's
// addresses, with the address as the one argument:
//   HKCU\Software\Classes\<scheme>                 (default) "URL:<identifier> protocol"
//                                                  "URL Protocol" ""
//   ...\<scheme>\DefaultIcon                        (default) "<program>,0"
//   ...\<scheme>\shell\open\command                 (default) "\"<program>\" \"%1\""
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "registry/registry.hpp"

namespace tamo::deeplink {

// The program path as registered: a "\\?\" prefix is dropped where the path
// stays valid without it (a drive path shorter than MAX_PATH, or a UNC path).
std::string registered_program_path(std::string_view path);

// "\"<program>\" \"%1\"".
std::string open_command(std::string_view program_path);

// Writing, removing and testing the OS registration of a scheme.
class SchemeRegistrar {
public:
    virtual ~SchemeRegistrar() = default;
    virtual Status register_scheme(std::string_view scheme) = 0;
    virtual Status unregister_scheme(std::string_view scheme) = 0;
    virtual Result<bool> is_registered(std::string_view scheme) = 0;
};

class SchemeRegistration final : public SchemeRegistrar {
public:
    SchemeRegistration(registry::Registry& reg, std::string identifier, std::string program_path)
        : reg_(reg), identifier_(std::move(identifier)), program_(registered_program_path(program_path)) {}

    Status register_scheme(std::string_view scheme) override;
    // Machine-wide registration first, then the user's; a key that cannot be
    // opened is skipped.
    Status unregister_scheme(std::string_view scheme) override;
    // Through the merged classes view: the open command must name this
    // program exactly.
    Result<bool> is_registered(std::string_view scheme) override;

private:
    registry::Registry& reg_;
    std::string identifier_;
    std::string program_;
};

}  // namespace tamo::deeplink
