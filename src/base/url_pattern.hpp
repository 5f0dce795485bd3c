#pragma once
// URL Pattern Standard, the subset the access policy needs: constructor
// strings whose components are literals or the full wildcard "*", with a
// special scheme's default port treated as no port.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/url.hpp"

namespace tamo {

class UrlPattern {
public:
    // Parses a constructor string such as "https://example.com/*".
    // Anything beyond literals and "*" (named groups, regexp groups,
    // modifiers) is refused with a clear error.
    static Result<UrlPattern> parse(std::string_view constructor_string);

    bool matches(const Url& url) const;
    bool matches(std::string_view url) const;  // false when it does not parse

    // Component patterns after canonicalisation, for inspection and tests.
    struct Components {
        std::string protocol, username, password, hostname, port, pathname, search, hash;
    };
    const Components& components() const { return parts_; }

private:
    struct Compiled;  // the components' part lists, shared between copies

    Components parts_;
    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace tamo
